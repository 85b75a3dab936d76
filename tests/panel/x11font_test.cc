// The system-font search (folders, names, classes, limits, hostile files) and the dark-text
// painter.
#include "panel/x11font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "panel/fontstore.h"

namespace tessel::panel::x11font {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and restores them after.
class EnvScope {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    // Only the first Set of a name saves the old value. A second one would otherwise save the
    // test's own value, and the destructor would restore that.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The value is copied, because the pointer from getenv may not outlive the setenv below. An
      // unset variable is kept as nullopt, which differs from one that is set but empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // A variable that was unset before is unset again and not left empty.
  ~EnvScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The order is the data home, then .fonts under the home folder, then the data folders from left
// to right. A data home that is unset or relative falls back to .local/share under the home
// folder, and an empty HOME counts as none. Unset or empty data folders give the two /usr
// defaults, but a list with only relative entries gives nothing.
TEST(FontDirs, FollowTheXdgAndHomeRules) {
  const std::optional<std::string> none;
  // In "/a::rel:/b/c/:" the empty and the relative entries drop out and the trailing slash goes,
  // which leaves /a/fonts and /b/c/fonts.
  const struct {
    std::optional<std::string> home, dataHome, dataDirs;
    std::vector<std::string> want;
  } cases[] = {
      {"/h",
       none,
       none,
       {"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}},
      {"/h",
       "relative/data",
       "",
       {"/h/.local/share/fonts", "/h/.fonts", "/usr/local/share/fonts", "/usr/share/fonts"}},
      {"/h/", "/data/", "/a::rel:/b/c/:", {"/data/fonts", "/h/.fonts", "/a/fonts", "/b/c/fonts"}},
      {none, "/d", "/x", {"/d/fonts", "/x/fonts"}},
      {none, none, "rel", {}},
      {"", "", "/only", {"/only/fonts"}},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so every case starts from the real environment.
    EnvScope env;
    env.Set("HOME", c.home);
    env.Set("XDG_DATA_HOME", c.dataHome);
    env.Set("XDG_DATA_DIRS", c.dataDirs);
    EXPECT_EQ(FontDirs(), c.want) << c.home.value_or("-") << " " << c.dataHome.value_or("-") << " "
                                  << c.dataDirs.value_or("-");
  }
}

// The class is the rank of a font: 0 for Tahoma, 1 for Nimbus Sans, 2 for Liberation Sans, and -1
// for a name the search ignores. The extension must be the end of the name, so ".ttf.bak" is out,
// and a bold face never counts as its regular one.
TEST(FontDirs, ClassesIgnoreCaseAndTakeOnlyTheRegularFiles) {
  const struct {
    const char* name;
    int cls;
  } cases[] = {
      {"tahoma.ttf", 0},
      {"Tahoma-Regular.OTF", 0},
      {"TAHOMA.TTF", 0},
      {"tahomabd.ttf", -1},
      {"NimbusSansRegular.ttf", 1},
      {"NimbusSans-Regular.otf", 1},
      {"NimbusSans-Bold.otf", -1},
      {"LiberationSans-Regular.TTF", 2},
      {"liberationsansregular.otf", 2},
      {"LiberationSans-Bold.ttf", -1},
      {"LiberationSans-Regular.ttf.bak", -1},
      {"LiberationSans-Regular.pfb", -1},
      {"LiberationSans-Regular", -1},
      {".ttf", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(fontClass(c.name), c.cls) << c.name;
}

// Builds font folders in a fresh temporary directory. Every usable font holds the same built-in
// bytes under another name, which works because the class comes from the file name alone.
class FontTree : public testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, since mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/panel-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    regular_ = fontstore::RegularData();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string path(const std::string& rel) const { return (root_ / rel).string(); }
  void write(const std::string& rel, std::span<const uint8_t> bytes, size_t padTo = 0) {
    fs::create_directories(fs::path(path(rel)).parent_path());
    std::ofstream f(path(rel), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The close flushes the buffered bytes first. Resizing earlier would let a late write change
    // the length again.
    f.close();
    // Sets the exact size and fills the growth with zero bytes; 0 leaves the file as written.
    if (padTo) fs::resize_file(path(rel), padTo);
  }
  void font(const std::string& rel, size_t padTo = 0) { write(rel, regular_, padTo); }
  void link(const std::string& rel, const std::string& target) {
    fs::create_directories(fs::path(path(rel)).parent_path());
    // The target is stored as given and need not exist, so dangling links and links made before
    // their target both work.
    fs::create_symlink(target, path(rel));
  }
  // The environment that makes FontDirs give data/fonts, home/.fonts, sys1/fonts, sys2/fonts.
  void useTree(EnvScope& env) {
    env.Set("HOME", path("home"));
    env.Set("XDG_DATA_HOME", path("data"));
    env.Set("XDG_DATA_DIRS", path("sys1") + ":" + path("sys2"));
  }

  fs::path root_;
  std::span<const uint8_t> regular_;
};

TEST_F(FontTree, ClassesOutrankSearchOrderAndTahomaEndsTheSearch) {
  font("data/fonts/LiberationSans-Regular.TTF");
  font("data/fonts/a/LiberationSans-Bold.ttf");
  font("home/.fonts/zz/nimbussans-regular.otf");
  // The link lies in the folder itself and its target in a subfolder. The link is the one found,
  // and its path is reported, not the target's.
  link("home/.fonts/NimbusSansRegular.ttf", path("home/.fonts/zz/nimbussans-regular.otf"));
  // Unusable Tahomas first: broken, truncated, over the limit, a FIFO, a dangling link.
  write("sys1/fonts/Tahoma.ttf", std::vector<uint8_t>(5000, 0xAB));
  write("sys1/fonts/a/tahoma-regular.ttf", regular_.first(3000));
  // A sound font one byte over the limit, so only its size can rule it out.
  font("sys1/fonts/b/TAHOMA.otf", maxFontFileSize + 1);
  ASSERT_EQ(mkfifo(path("sys1/fonts/c/tahoma.ttf").c_str(), 0600), -1);  // needs its folder
  fs::create_directories(path("sys1/fonts/c"));
  // A blocking open of a FIFO waits for a writer, and none comes here: a search that simply opened
  // every matching name would hang.
  ASSERT_EQ(mkfifo(path("sys1/fonts/c/tahoma.ttf").c_str(), 0600), 0);
  link("sys1/fonts/d/tahoma.ttf", path("nowhere.ttf"));
  font("sys1/fonts/e/Tahoma-Regular.TTF", maxFontFileSize);  // exactly at the limit
  font("sys1/fonts/f/tahoma.ttf");
  font("sys2/fonts/tahoma.ttf");

  EnvScope env;
  useTree(env);
  const searchResult r = searchFonts(FontDirs());
  // Each class keeps the first usable file of its own, so the weaker fonts found before Tahoma
  // stay in the result.
  ASSERT_TRUE(r.found[0] && r.found[1] && r.found[2]);
  EXPECT_EQ(r.found[0]->Path(), path("sys1/fonts/e/Tahoma-Regular.TTF"));
  EXPECT_EQ(r.found[1]->Path(), path("home/.fonts/NimbusSansRegular.ttf"));  // the link, by name
  EXPECT_EQ(r.found[2]->Path(), path("data/fonts/LiberationSans-Regular.TTF"));
  const std::vector<std::string> walked = {path("data/fonts"), path("home/.fonts"),
                                           path("sys1/fonts")};
  EXPECT_EQ(r.walked, walked);  // sys2 is never searched
  // Open reads the same variables again, so env must still be alive here. It takes the lowest
  // class that was found.
  const auto p = Open();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Path(), path("sys1/fonts/e/Tahoma-Regular.TTF"));
}

TEST_F(FontTree, NimbusFoundLaterBeatsLiberationFoundFirst) {
  font("data/fonts/LiberationSans-Regular.ttf");
  link("sys2/fonts/NimbusSans-Regular.otf", path("store/x.bin"));
  font("store/x.bin");
  EnvScope env;
  useTree(env);
  const searchResult r = searchFonts(FontDirs());
  // Without a usable Tahoma nothing ends the search early and all four folders are walked.
  EXPECT_EQ(r.walked.size(), 4u);
  EXPECT_FALSE(r.found[0]);
  const auto p = Open();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Path(), path("sys2/fonts/NimbusSans-Regular.otf"));
}

TEST_F(FontTree, LinkedFoldersResolveAndLinkedSubfoldersAreNotFollowed) {
  font("real/fonts/liberationsans-regular.ttf");
  fs::create_directories(path("data"));
  fs::create_directories(path("home"));
  link("data/fonts", path("real/fonts"));         // a linked search folder is resolved
  link("home/.fonts/loop", path("home/.fonts"));  // a linked subfolder is not walked
  fs::create_directories(path("home/.fonts"));
  link("home/.fonts/other", path("elsewhere"));
  font("elsewhere/tahoma.ttf");
  EnvScope env;
  env.Set("HOME", path("home"));
  env.Set("XDG_DATA_HOME", path("data"));
  env.Set("XDG_DATA_DIRS", path("none"));
  const searchResult r = searchFonts(FontDirs());
  // elsewhere/tahoma.ttf would turn up here if the walk followed the linked subfolder.
  EXPECT_FALSE(r.found[0]);
  ASSERT_TRUE(r.found[2]);
  // The path starts at the resolved folder, real/fonts, and not at the link data/fonts.
  EXPECT_EQ(r.found[2]->Path(), path("real/fonts/liberationsans-regular.ttf"));
}

TEST_F(FontTree, NoUsableFontGivesNoPainter) {
  // A valid TrueType signature with nothing usable behind it, so looking at the first four bytes
  // is not enough.
  write("data/fonts/tahoma.ttf", std::vector<uint8_t>{'t', 'r', 'u', 'e', 0, 0});
  font("data/fonts/LiberationSans-Bold.ttf");
  write("data/fonts/NimbusSans-Regular.otf", std::vector<uint8_t>{});
  EnvScope env;
  useTree(env);
  auto p = Open();
  EXPECT_FALSE(p);
  // p is null here: the free SetSize accepts that and reports failure, so a caller without a font
  // needs no check of its own.
  EXPECT_FALSE(SetSize(p.get(), 11));
}

// Uses the built-in font, so the widths and pixels below do not depend on what the machine has
// installed.
std::unique_ptr<Painter> liberation() {
  const auto d = fontstore::RegularData();
  return Painter::FromData({d.begin(), d.end()}, "built-in");
}

TEST(Painter, RefusesDataThatIsNotTrueTypeOrOpenType) {
  const auto d = fontstore::RegularData();
  EXPECT_FALSE(Painter::FromData({}, "empty"));
  // The start is genuine, but the tables it points to are gone.
  EXPECT_FALSE(Painter::FromData(std::vector<uint8_t>(d.begin(), d.begin() + 100), "cut"));
  EXPECT_FALSE(Painter::FromData(std::vector<uint8_t>(4096, 0), "zeros"));
  // A BDF bitmap font parses in FreeType but is not a TrueType or OpenType face.
  const std::string bdf =
      "STARTFONT 2.1\nFONT x\nSIZE 8 75 75\nFONTBOUNDINGBOX 1 1 0 0\nCHARS 0\nENDFONT\n";
  EXPECT_FALSE(Painter::FromData(std::vector<uint8_t>(bdf.begin(), bdf.end()), "bdf"));
}

TEST(Painter, AdvancesComeFromTheCharacterMapInFontUnits) {
  const auto p = liberation();
  ASSERT_TRUE(p);
  // Font units, 2048 to the em, so the value does not depend on a size and is available before the
  // first SetSize.
  EXPECT_EQ(p->AdvanceUnits('A'), 1366);
  EXPECT_EQ(p->AdvanceUnits(' '), 569);
  EXPECT_EQ(p->AdvanceUnits(0xB5), 1180);
  EXPECT_EQ(p->Size(), 0);
  EXPECT_TRUE(p->SetSize(11));
  // Setting the current size again succeeds, while zero and negative sizes are refused and leave
  // 11 in place.
  EXPECT_TRUE(p->SetSize(11));
  EXPECT_EQ(p->Size(), 11);
  EXPECT_FALSE(p->SetSize(0));
  EXPECT_FALSE(p->SetSize(-3));
  EXPECT_EQ(p->Size(), 11);
}

// A test picture with 4 bytes a pixel, light grey 245 with an alpha of 33. Any colour byte other
// than 245 is ink, and the unusual alpha shows whether the painter writes to that byte.
struct Frame {
  native::Size size;
  std::vector<uint8_t> px;
  explicit Frame(native::Size s) : size(s), px(size_t(s.Width) * s.Height * 4) {
    for (size_t i = 0; i < px.size(); i++) px[i] = i % 4 == 3 ? 33 : 245;
  }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size.Width + x) * 4]; }
  // The columns holding ink, [first, last], or {-1, -1}.
  std::pair<int, int> inkColumns() const {
    int lo = -1, hi = -1;
    for (int y = 0; y < size.Height; y++)
      for (int x = 0; x < size.Width; x++)
        if (at(x, y)[0] != 245) {
          // Rows are scanned one after another, so a later row may hold ink further left than the
          // first one found.
          if (lo < 0 || x < lo) lo = x;
          hi = std::max(hi, x);
        }
    return {lo, hi};
  }
};

TEST(Painter, DrawDarkTextDarkensInsideTheClipAndKeepsAlpha) {
  const auto p = liberation();
  ASSERT_TRUE(p);
  Frame before({80, 24});
  p->DrawDarkText(before.px, before.size, {{0, 0}, {80, 24}}, {2, 16}, "Hi");
  EXPECT_EQ(before.inkColumns(), std::pair(-1, -1));  // no size yet

  ASSERT_TRUE(p->SetSize(11));
  Frame f({80, 24});
  p->DrawDarkText(f.px, f.size, {{0, 0}, {80, 24}}, {2, 16}, "Hi");
  bool black = false;
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 80; x++) {
      ASSERT_EQ(f.at(x, y)[3], 33);
      ASSERT_EQ(f.at(x, y)[0], f.at(x, y)[2]);
      black |= f.at(x, y)[0] < 20;
      // The baseline is at y 16 and the text is 11 pixels high, so there can be no ink below it or
      // above row 4.
      if (y > 16 || y < 4) {
        ASSERT_EQ(f.at(x, y)[0], 245) << x << "," << y;  // "Hi" has no descender
      }
    }
  EXPECT_TRUE(black);
  const auto [lo, hi] = f.inkColumns();
  EXPECT_GE(lo, 2);
  EXPECT_LT(hi, 12);

  Frame clipped({80, 24});
  // The clip's right edge is exclusive, so only columns 5 and 6 may change. Its bottom of 100 lies
  // beyond the 24 rows and has to be cut to the frame.
  p->DrawDarkText(clipped.px, clipped.size, {{5, 0}, {7, 100}}, {2, 16}, "Hi");
  const auto [clo, chi] = clipped.inkColumns();
  EXPECT_GE(clo, 5);
  EXPECT_LE(chi, 6);

  // The text ends at a 0 byte; the pen moves by the rounded, scaled advance.
  Frame cut({80, 24}), whole({80, 24});
  // The explicit length of 5 carries the 0 byte and the second "Hi" into the call; a plain literal
  // would already end at the 0.
  p->DrawDarkText(cut.px, cut.size, {{0, 0}, {80, 24}}, {2, 16}, std::string_view("Hi\0Hi", 5));
  p->DrawDarkText(whole.px, whole.size, {{0, 0}, {80, 24}}, {2, 16}, "Hi");
  EXPECT_EQ(cut.px, whole.px);
  Frame two({80, 24});
  p->DrawDarkText(two.px, two.size, {{0, 0}, {80, 24}}, {2, 16}, "II");
  Frame one({80, 24});
  p->DrawDarkText(one.px, one.size, {{0, 0}, {80, 24}}, {2, 16}, "I");
  // 569 * 11 / 2048 is 3.06, so the second letter starts 3 pixels further on. One pixel of
  // tolerance is allowed in the ink.
  const int advancePx = int(std::lround(569.0 * 11 / 2048));  // 'I' is as wide as a space
  EXPECT_NEAR(two.inkColumns().second - one.inkColumns().second, advancePx, 1);
}

// The text is UTF-8: a character of several bytes is one glyph, and each ill-formed byte is one
// U+FFFD, as the pasted "€5" must show.
TEST(Painter, DrawDarkTextReadsUTF8) {
  const auto p = liberation();
  ASSERT_TRUE(p && p->SetSize(11));
  EXPECT_EQ(p->AdvanceUnits(U'\u20AC'), 1139);
  const auto drawn = [&](std::string_view text) {
    Frame f({80, 24});
    p->DrawDarkText(f.px, f.size, {{0, 0}, {80, 24}}, {2, 16}, text);
    return f.px;
  };
  // Each pair must give the same pixels and the same advance. The two bytes left of a cut
  // three-byte sequence become two replacement characters, not one.
  const struct {
    std::string_view text, same;
  } alike[] = {
      {"\xFF", "\xEF\xBF\xBD"},
      {"5\xE2\x82", "5\xEF\xBF\xBD\xEF\xBF\xBD"},  // a sequence cut short
      {std::string_view("\xE2\x82\xAC\0x", 5), "\xE2\x82\xAC"},
  };
  for (const auto& c : alike) {
    // Compared inside EXPECT_TRUE, so a failure prints the text and not two frames of 7680 bytes.
    EXPECT_TRUE(drawn(c.text) == drawn(c.same)) << c.text;
    EXPECT_EQ(p->Advance(c.text), p->Advance(c.same)) << c.text;
  }
  // Not its bytes read as Latin-1 ("\xE2\x82\xAC" as three characters).
  EXPECT_FALSE(drawn("\xE2\x82\xAC") == drawn("\xC3\xA2\xC2\x82\xC2\xAC"));
  // The literal is split because a hex escape takes every hex digit that follows: "\xAC5" would be
  // one escape.
  EXPECT_EQ(p->Advance("\xE2\x82\xAC"
                       "5"),
            p->Advance("\xE2\x82\xAC") + p->Advance("5"));
  // In 64ths of a pixel. The scale is (11 << 22) / 2048 = 22528 in 16.16 fixed point, and 1139 *
  // 22528 is 391.5 after the shift. Adding 32768, which is one half, rounds it to 392, or 6.125
  // pixels.
  EXPECT_EQ(p->Advance("\xE2\x82\xAC"), (1139 * ((11 << 22) / 2048) + 32768) >> 16);
}

TEST(Painter, DrawDarkTextOutsideOrOnShortFramesDoesNothing) {
  const auto p = liberation();
  // Glyphs of size 40 are larger than the 30 by 30 frame, so a single letter can cross several of
  // its edges.
  ASSERT_TRUE(p && p->SetSize(40));
  // Off each side, across the edges, and at -33554432, which still fits in 32 bits once multiplied
  // by 64. The loop expects nothing of the pixels: it is about staying inside px, even with a clip
  // larger than the frame.
  for (const Point pos : {Point{-500, 30}, Point{500, 30}, Point{-10, 5}, Point{10, -60},
                          Point{10, 300}, Point{INT32_MIN / 64, 0}}) {
    Frame f({30, 30});
    p->DrawDarkText(f.px, f.size, {{-100, -100}, {200, 200}}, pos, "WWW\xB5\xFF");
  }
  Frame f({30, 30});
  // One byte short of 3600. Nothing at all is drawn, not even the rows that would fit.
  std::span<uint8_t> shortFrame(f.px.data(), f.px.size() - 1);
  p->DrawDarkText(shortFrame, f.size, {{0, 0}, {30, 30}}, {2, 20}, "W");
  EXPECT_EQ(f.inkColumns(), std::pair(-1, -1));
}

}  // namespace
}  // namespace tessel::panel::x11font
