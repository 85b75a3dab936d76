// The font store: built-in faces parsed once, sized faces cached under one mutex, glyphs,
// metrics, the fallback warning and the manifest.
#include "panel/fontstore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "base/format.h"
#include "base/utf8.h"
#include "panel/detail/libraries.h"
#include "panel/freetype.h"

extern "C" {
// The arrays have static storage, which the faces rely on: FreeType reads a memory face in place,
// without a copy, for as long as the face is open.
extern const uint8_t tessel_panel_font_regular[];
extern const size_t tessel_panel_font_regular_size;
extern const uint8_t tessel_panel_font_bold[];
extern const size_t tessel_panel_font_bold_size;
}

namespace tessel::panel::fontstore {

std::span<const uint8_t> RegularData() {
  return {tessel_panel_font_regular, tessel_panel_font_regular_size};
}
std::span<const uint8_t> BoldData() {
  return {tessel_panel_font_bold, tessel_panel_font_bold_size};
}

namespace {

// Map key of the sized-face cache. The defaulted ordering compares size, then bold, and is a
// usable map order only while size is never NaN; activate sees to that before it builds a key.
struct faceKey {
  double size;
  bool bold;
  auto operator<=>(const faceKey&) const = default;
};

// Process-wide and never freed, like the other lazily made font data.
struct store {
  std::mutex mu;
  ft::Library lib;
  ft::Face faces[2];
  std::map<faceKey, FT_Size> sized;
};

store* makeStore() {
  auto* s = new store;
  if (!s->lib.Init()) {
    delete s;
    const std::string why = detail::FreetypeLoadError();
    throw std::runtime_error("fontstore: FreeType did not start" + (why.empty() ? "" : ": " + why));
  }
  const std::span<const uint8_t> data[2] = {RegularData(), BoldData()};
  for (int i = 0; i < 2; i++) {
    if (!s->faces[i].Open(s->lib.get(), data[i].data(), data[i].size())) {
      delete s;
      throw std::runtime_error(i == 0 ? "fontstore: built-in Liberation Sans Regular does not parse"
                                      : "fontstore: built-in Liberation Sans Bold does not parse");
    }
  }
  return s;
}

// A static local retries a throwing initialiser on the next call, so a failure keeps raising.
store& theStore() {
  static store* s = makeStore();
  return *s;
}

// Makes the face of that size current; the caller holds the mutex. Sizes outside 1 to 8192
// pixels (and NaN, which could not be a map key) are taken as the nearest of those.
FT_Face activate(store& s, double pixels, bool bold) {
  // Any non-finite size becomes 1 pixel, and the rest are clamped, so 0.25 and 1 share one cache
  // entry while 12 and 12.5 get one each.
  const faceKey key{std::isfinite(pixels) ? std::clamp(pixels, 1.0, 8192.0) : 1.0, bold};
  FT_Face face = s.faces[key.bold ? 1 : 0].get();
  auto it = s.sized.find(key);
  if (it == s.sized.end()) {
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) throw std::runtime_error("fontstore: out of memory");
    // FT_New_Size does not make the new size current, and FT_Set_Char_Size changes whichever size
    // is current. Without this call it would resize a size already cached under another key.
    FT_Activate_Size(size);
    // The size is passed in 26.6 fixed point at 72 dpi, where a point equals a pixel: 12.5 pixels
    // become 800 units.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(key.size * 64)), 72, 72) !=
        0) {
      FT_Done_Size(size);
      throw std::runtime_error("fontstore: cannot size the built-in face");
    }
    it = s.sized.emplace(key, size).first;
  }
  // Needed on a cache hit too, because an earlier call may have left another size of the same face
  // current.
  FT_Activate_Size(it->second);
  return face;
}

// Rounds 26.6 fixed point up to whole pixels: 64 gives 1, 65 gives 2.
int ceilPixels(FT_Pos v26) {
  return static_cast<int>((v26 + 63) >> 6);
}

// Fills g from the active size and returns false, with g untouched, when the face lacks the
// character or cannot render it. The caller holds the mutex, since the result passes through the
// face's single glyph slot.
bool loadGlyph(FT_Face face, char32_t c, Glyph& g) {
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0) return false;
  // FT_LOAD_NO_BITMAP keeps embedded bitmaps out, as RenderLoaded accepts outlines only.
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP) != 0) return false;
  if (!ft::RenderLoaded(face)) return false;
  FT_GlyphSlot slot = face->glyph;
  // Adding half a pixel before the shift rounds to nearest: 607 units (9.48 pixels) give 9, 608
  // give 10.
  g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  g.Bounds = {};
  g.Coverage.clear();
  // A glyph without ink, such as a space, still succeeds and keeps its advance.
  if (bm.width == 0 || bm.rows == 0) return true;
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  // bitmap_top counts upwards from the baseline while Bounds grows downwards, hence the sign
  // change: a top of 9 with 11 rows gives MinY -9 and MaxY 2.
  g.Bounds = {slot->bitmap_left, -slot->bitmap_top, slot->bitmap_left + w, -slot->bitmap_top + h};
  g.Coverage.resize(static_cast<size_t>(w) * h);
  // Source rows are pitch bytes apart, which may exceed the width, so they are packed row by row.
  // RenderLoaded has already checked that pitch is at least the width and the pixels are 8-bit
  // grey.
  for (int y = 0; y < h; y++)
    std::copy_n(bm.buffer + static_cast<size_t>(y) * bm.pitch, w, g.Coverage.data() + y * w);
  return true;
}

}  // namespace

VMetrics Metrics(double size, bool bold) {
  store& s = theStore();
  std::lock_guard lock(s.mu);
  FT_Face face = activate(s, size, bold);
  // Read under the lock, since face->size is whatever activate last selected. The descender is
  // negative below the baseline and is negated before rounding up: -170 units give 3 pixels.
  return {ceilPixels(face->size->metrics.ascender), ceilPixels(-face->size->metrics.descender)};
}

Glyph RenderGlyph(char32_t c, double size, bool bold) {
  store& s = theStore();
  std::lock_guard lock(s.mu);
  FT_Face face = activate(s, size, bold);
  Glyph g;
  // The glyph is copied out of the slot, so it stays valid after the lock is released. If "?"
  // fails as well, the result is an empty glyph with no advance.
  if (loadGlyph(face, c, g) || loadGlyph(face, U'?', g)) return g;
  return {};
}

int Draw(std::span<uint8_t> mask, int stride, int rows, int x, int baseline, std::string_view text,
         double size, bool bold) {
  // A mask that cannot be drawn on only turns off the pixel loop; the pen still moves, so the
  // returned advance is the same.
  const bool drawable = stride > 0 && rows > 0 &&
                        mask.size() >= static_cast<size_t>(stride) * static_cast<size_t>(rows);
  int pen = x;
  for (size_t i = 0; i < text.size();) {
    // Decode moves i past the code point it reads; the loop has no other increment. The mutex is
    // taken per glyph, so calls from other threads may run between two glyphs.
    const Glyph g = RenderGlyph(utf8::Decode(text, i), size, bold);
    if (drawable) {
      const int gx = pen + g.Bounds.MinX, gy = baseline + g.Bounds.MinY;
      const int w = g.Bounds.Width();
      // Clipping happens in the loop bounds: with gy at -3 the first three glyph rows are skipped,
      // and the loop ends at the mask's last row. Columns work the same way.
      for (int row = std::max(0, -gy); row < g.Bounds.Height() && gy + row < rows; row++) {
        uint8_t* dst = mask.data() + static_cast<size_t>(gy + row) * stride;
        const uint8_t* src = g.Coverage.data() + static_cast<size_t>(row) * w;
        for (int col = std::max(0, -gx); col < w && gx + col < stride; col++)
          dst[gx + col] = std::max(dst[gx + col], src[col]);
      }
    }
    pen += g.Advance;
  }
  return pen - x;
}

std::vector<uint8_t> Cell(std::string_view text, double size, bool bold, int width, int height,
                          int x, int baseline, int channels) {
  if (width <= 0 || height <= 0) return {};
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
  Draw(mask, width, height, x, baseline, text, size, bold);
  if (channels <= 1) return mask;
  // Each mask byte i fills bytes i * channels onwards: with 4 channels, byte 2 lands in bytes 8 to
  // 11.
  std::vector<uint8_t> out(mask.size() * channels);
  for (size_t i = 0; i < mask.size(); i++)
    std::fill_n(out.begin() + static_cast<ptrdiff_t>(i * channels), channels, mask[i]);
  return out;
}

// Adds the same rounded advances as Draw, so both report the same width for the same text. It
// renders each glyph to get there.
int Advance(std::string_view text, double size, bool bold) {
  int sum = 0;
  for (size_t i = 0; i < text.size();)
    sum += RenderGlyph(utf8::Decode(text, i), size, bold).Advance;
  return sum;
}

namespace {

// The products warned about so far, for the life of the process.
struct fallbackWarnings {
  std::mutex mu;
  std::set<std::string, std::less<>> products;
};

fallbackWarnings& warnings() {
  static auto* w = new fallbackWarnings;
  return *w;
}

}  // namespace

void Fallback(std::string_view product) {
  fallbackWarnings& w = warnings();
  {
    std::lock_guard lock(w.mu);
    // The insertion decides under the lock who prints: of several threads naming the same product,
    // one gets true. The lock is released before the write to standard error.
    if (!w.products.emplace(product).second) return;
  }
  const std::string line = tessel::Sprintf(
      "%s: built without the %s tag; captions use the Liberation Sans fallback (see FONTS.md)\n",
      product, "tessel_fonts");
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void forgetFallbackWarnings() {
  fallbackWarnings& w = warnings();
  std::lock_guard lock(w.mu);
  w.products.clear();
}

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The views point into line, so they live no longer than the manifest text. Runs of white space
// count as one separator, and no field is ever empty.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) i++;
    const size_t start = i;
    while (i < line.size() && !isSpace(line[i])) i++;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool isHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Manifest of font files kept outside the source tree; this product stages none.
constexpr std::string_view builtinManifest =
    "# SHA-256, size in bytes, store path, staged path: one font file a line.\n";

}  // namespace

tessel::Result<std::vector<Entry>> ParseManifest(std::string_view text) {
  std::vector<Entry> entries;
  int lineNo = 0;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // A final newline leaves nothing behind, so it does not count as one more line.
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    lineNo++;
    const auto f = fields(line);
    // Skipped lines have already been counted, so error messages give the line's place in the
    // text. front() is valid because fields returns no empty field.
    if (f.empty() || f[0].front() == '#') continue;
    if (f.size() != 4 || !isHexDigest(f[0]))
      return {{},
              tessel::Errorf("fontstore: manifest line %d: want SHA-256, size, store path and "
                             "staged path",
                             lineNo)};
    int64_t size = 0;
    const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), size);
    // from_chars stops without an error at the first character that is not a digit, so "12k" is
    // caught only by comparing the end pointer.
    if (ec != std::errc{} || end != f[1].data() + f[1].size()) {
      const tessel::Error why = tessel::NewError(tessel::Sprintf(
          "parsing %q: %s", f[1],
          ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax"));
      return {{}, tessel::Errorf("fontstore: manifest line %d: %v", lineNo, why)};
    }
    entries.push_back({std::string(f[0]), size, std::string(f[2]), std::string(f[3])});
  }
  return {std::move(entries), {}};
}

const std::vector<Entry>& Manifest() {
  // If the lambda throws, the static stays uninitialised and the next call parses again. The
  // present text is a single comment line, so the list is empty.
  static const auto* parsed = [] {
    auto r = ParseManifest(builtinManifest);
    if (r.err) throw std::runtime_error(r.err.Text());
    return new std::vector<Entry>(std::move(r.value));
  }();
  return *parsed;
}

}  // namespace tessel::panel::fontstore
