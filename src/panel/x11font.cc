// System-font search over the XDG font folders, and the dark-text painter over the face found.
#include "panel/x11font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/utf8.h"
#include "panel/fontstore.h"
#include "panel/freetype.h"

namespace tessel::panel::x11font {

namespace fs = std::filesystem;

// Members are destroyed in reverse order, so face goes before lib, from which it was opened.
struct Painter::ftState {
  ft::Library lib;
  ft::Face face;
};

namespace {

// The unhinted advance in font units of the glyph the character map gives c (the missing glyph
// for a character the face lacks); 0 where the lookup fails.
int32_t unitsOf(FT_Face face, char32_t c) {
  FT_Fixed adv = 0;
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
  // FT_LOAD_NO_SCALE keeps the result in font units whatever size is set, so FromData can call
  // this before the first SetSize.
  return FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &adv) == 0
             ? static_cast<int32_t>(std::clamp<FT_Fixed>(adv, INT32_MIN, INT32_MAX))
             : 0;
}

// The characters of text up to its first 0 byte.
template <class F>
void eachCharacter(std::string_view text, F&& f) {
  // Without a 0 byte, find gives npos and substr keeps the whole text. The loop has no step of its
  // own: Decode moves i forward.
  text = text.substr(0, text.find('\0'));
  for (size_t i = 0; i < text.size();) f(utf8::Decode(text, i));
}

}  // namespace

Painter::Painter() : ft_(std::make_unique<ftState>()) {}
Painter::~Painter() = default;

// The bytes move into source_ before the face opens, because FreeType reads them in place instead
// of copying them. A failure returns null and drops the half-built painter along with the data.
std::unique_ptr<Painter> Painter::FromData(std::vector<uint8_t> data, std::string path) {
  std::unique_ptr<Painter> p(new Painter);
  p->source_ = std::move(data);
  p->path_ = std::move(path);
  if (!p->ft_->lib.Init() ||
      !p->ft_->face.Open(p->ft_->lib.get(), p->source_.data(), p->source_.size()))
    return nullptr;
  FT_Face face = p->ft_->face.get();
  for (char32_t c = 0; c < 256; c++) p->advances_[c] = unitsOf(face, c);
  return p;
}

int32_t Painter::AdvanceUnits(char32_t c) const {
  return c < advances_.size() ? advances_[c] : unitsOf(ft_->face.get(), c);
}

bool Painter::SetSize(int pixels) {
  // The second test sends a request for 0 on a fresh painter to the range check, which refuses it.
  // A refused size leaves size_ and scale_ as they were.
  if (pixels == size_ && size_ != 0) return true;
  if (pixels <= 0 || pixels > 4096) return false;
  FT_Face face = ft_->face.get();
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels) * 64, 72, 72) != 0) return false;
  size_ = pixels;
  // This is pixels * 64 * 65536 / units_per_EM, rounded to nearest. With 12 pixels and 2048 units
  // per em it gives 24576; an advance of 1024 units then becomes (1024 * 24576 + 32768) >> 16 =
  // 384, which is 6 pixels.
  scale_ = (static_cast<int64_t>(pixels) * (int64_t{1} << 22) + face->units_per_EM / 2) /
           face->units_per_EM;
  return true;
}

int64_t Painter::Advance(std::string_view text) const {
  if (size_ == 0) return 0;
  int64_t pen = 0;
  // Each advance is rounded to 1/64 pixel before it is added, with the same arithmetic as the pen
  // step in DrawDarkText. Rounding the sum instead could give a different width.
  eachCharacter(text,
                [&](char32_t c) { pen += (int64_t{AdvanceUnits(c)} * scale_ + 32768) >> 16; });
  return pen;
}

void Painter::DrawDarkText(std::span<uint8_t> frame, native::Size size, Rect clip, Point position,
                           std::string_view text) const {
  if (size_ == 0 || size.Width <= 0 || size.Height <= 0 ||
      frame.size() < static_cast<size_t>(size.Width) * size.Height * 4)
    return;
  // Keeps the pixel writes below inside the frame, whatever clip the caller passes.
  clip = Intersect(clip, {{0, 0}, {size.Width, size.Height}});
  if (Empty(clip)) return;
  FT_Face face = ft_->face.get();
  int64_t pen = static_cast<int64_t>(position.X) * 64;
  eachCharacter(text, [&](char32_t c) {
    // The glyph is rendered at the pen's fraction of a pixel and placed at the whole pixel. A pen
    // of -10 gives whole -1 and a shift of 54/64, never a negative shift.
    const int64_t whole = pen >> 6;  // floor, also for a pen left of the frame
    FT_Vector delta{static_cast<FT_Pos>(pen - whole * 64), 0};
    // Must come before FT_Load_Char, which applies the transform as it loads the glyph.
    FT_Set_Transform(face, nullptr, &delta);
    if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        !ft::RenderLoaded(face))
      return;
    pen += (int64_t{AdvanceUnits(c)} * scale_ + 32768) >> 16;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // bitmap_top counts upwards from the baseline while frame rows count downwards, hence the
    // subtraction.
    const int64_t gx = whole + slot->bitmap_left, gy = int64_t{position.Y} - slot->bitmap_top;
    const int64_t x0 = std::max<int64_t>(gx, clip.Min.X),
                  x1 = std::min<int64_t>(gx + bm.width, clip.Max.X);
    const int64_t y0 = std::max<int64_t>(gy, clip.Min.Y),
                  y1 = std::min<int64_t>(gy + bm.rows, clip.Max.Y);
    for (int64_t y = y0; y < y1; y++) {
      // Rows are pitch bytes apart, which can be more than the bitmap's width.
      const uint8_t* cov = bm.buffer + (y - gy) * bm.pitch;
      uint8_t* px = frame.data() + (y * size.Width + x0) * 4;
      for (int64_t x = x0; x < x1; x++, px += 4) {
        const unsigned a = cov[x - gx];
        if (a == 0) continue;
        // Blends towards black by coverage, rounding to nearest: 245 at coverage 128 becomes (245
        // * 127 + 127) / 255 = 122. The fourth byte, alpha, stays unchanged.
        for (int k = 0; k < 3; k++) px[k] = static_cast<uint8_t>((px[k] * (255 - a) + 127) / 255);
      }
    }
  });
  // The transform stays with the face, so the last glyph's shift is cleared for later loads.
  FT_Set_Transform(face, nullptr, nullptr);
}

namespace {

std::string getenvString(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool absolute(const std::string& p) {
  return !p.empty() && p[0] == '/';
}

std::string join(const std::string& base, std::string_view leaf) {
  // Purely textual: the folder need not exist and links are not resolved.
  std::string p = (fs::path(base) / fs::path(leaf)).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Reads a regular file of at most maxFontFileSize bytes; false for anything else. Opened without
// blocking so a link to a FIFO or device cannot stall the search.
bool readFontFile(const std::string& path, std::vector<uint8_t>& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  // Checks the descriptor already opened, so the type and size belong to the very file that is
  // read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<uint64_t>(st.st_size) <= maxFontFileSize;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // If the file ends early or a read fails, the bytes read so far are kept.
    out.resize(got);
    ok = got > 0;
  }
  ::close(fd);
  return ok;
}

// Deep enough for any real font tree; deeper folders are not searched.
constexpr int maxDepth = 32;

// Walks dir in lexical order without following linked folders; true once a class-0 face is found.
bool walk(const fs::path& dir, int depth, searchResult& r) {
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Directory iteration has no specified order; sorting makes the choice between files of one
  // class repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& e : entries) {
    // The status is of the link itself, so a linked folder is not entered. A linked font file
    // still passes, since readFontFile opens its target.
    const fs::file_status st = e.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      if (depth < maxDepth && walk(e.path(), depth + 1, r)) return true;
      continue;
    }
    const int cls = fontClass(e.path().filename().string());
    // The first usable file of a class wins. One that cannot be read or parsed leaves the slot
    // empty for a later file.
    if (cls < 0 || r.found[cls]) continue;
    std::vector<uint8_t> data;
    if (!readFontFile(e.path().string(), data)) continue;
    if (auto p = Painter::FromData(std::move(data), e.path().string())) {
      r.found[cls] = std::move(p);
      if (cls == 0) return true;
    }
  }
  return false;
}

}  // namespace

// The result is both the rank and the index into searchResult::found. Case is ignored and the
// whole stem must match: "NimbusSans-Regular.otf" gives 1, "tahoma-bold.ttf" gives -1.
int fontClass(std::string_view fileName) {
  std::string name = lower(fileName);
  if (!name.ends_with(".ttf") && !name.ends_with(".otf")) return -1;
  name.resize(name.size() - 4);
  if (name == "tahoma" || name == "tahoma-regular") return 0;
  if (name == "nimbussansregular" || name == "nimbussans-regular") return 1;
  if (name == "liberationsansregular" || name == "liberationsans-regular") return 2;
  return -1;
}

std::vector<std::string> FontDirs() {
  std::vector<std::string> dirs;
  const std::string home = getenvString("HOME");
  std::string dataHome = getenvString("XDG_DATA_HOME");
  if (!absolute(dataHome)) dataHome = home.empty() ? "" : join(home, ".local/share");
  if (absolute(dataHome)) dirs.push_back(join(dataHome, "fonts"));
  if (!home.empty()) dirs.push_back(join(home, ".fonts"));
  std::string dataDirs = getenvString("XDG_DATA_DIRS");
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  // Empty and relative entries are skipped: "/a::/b" gives /a/fonts and /b/fonts.
  for (size_t start = 0; start <= dataDirs.size();) {
    size_t end = dataDirs.find(':', start);
    if (end == std::string::npos) end = dataDirs.size();
    const std::string entry = dataDirs.substr(start, end - start);
    if (absolute(entry)) dirs.push_back(join(entry, "fonts"));
    start = end + 1;
  }
  return dirs;
}

searchResult searchFonts(const std::vector<std::string>& dirs) {
  searchResult r;
  for (const std::string& dir : dirs) {
    r.walked.push_back(dir);
    std::error_code ec;
    // Resolves links in the starting folder, which may itself be a link, unlike those below it. A
    // folder that cannot be resolved is skipped but stays listed in walked.
    const fs::path real = fs::canonical(dir, ec);
    if (ec) continue;
    // Only a class-0 face ends the search, so Tahoma in a later folder still beats a lower class
    // found earlier.
    if (walk(real, 0, r)) break;
  }
  return r;
}

std::unique_ptr<Painter> BuiltIn() {
  const std::span<const uint8_t> data = fontstore::RegularData();
  // Copies the built-in bytes, since a painter owns its font data.
  return Painter::FromData({data.begin(), data.end()}, "built-in");
}

std::unique_ptr<Painter> Open() {
  searchResult r = searchFonts(FontDirs());
  // found is ordered by class, so the first filled slot is the best face. The caller must still
  // call SetSize before drawing.
  for (auto& p : r.found)
    if (p) return std::move(p);
  return nullptr;
}

}  // namespace tessel::panel::x11font
