// Popup menu rules without a window: limits, accelerators, geometry, drawing, input, PNG decoding.
#include "panel/menu.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>

namespace tessel::panel {
namespace {

// The bitmap must be exactly count * 17 rows * 3 bytes * (width - 21) long, so five items at width
// 99 need 5 * 51 * 78 = 19890 bytes, and one byte more or less is refused. The cases also fix the
// limits at 1 to 21 items and widths of 22 to 1024. Width 21 leaves no text column and is refused
// although its zero bytes match the formula.
TEST(Menu, LimitsOnItemsWidthAndBitmapSize) {
  const struct {
    size_t count;
    int width;
    size_t bytes;
    bool ok;
  } cases[] = {
      {5, 99, 5 * 17 * 3 * 78, true},
      {5, 99, 5 * 17 * 3 * 78 + 1, false},
      {5, 99, 5 * 17 * 3 * 78 - 1, false},
      {0, 99, 0, false},
      {21, 165, 21 * 51 * 144, true},
      {22, 165, 22 * 51 * 144, false},
      {1, 22, 51, true},
      {1, 21, 0, false},
      {16, 165, 16 * 51 * 144, true},
      {16, 198, 16 * 51 * 177, true},
      {1, 1024, 1003 * 51, true},
      {1, 1025, 1004 * 51, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(menuModel::Valid(c.count, c.width, c.bytes), c.ok) << c.count << " " << c.width;
}

// A trailing ampersand and a label without one both give 0, meaning no accelerator. The first
// ampersand decides, so "A&b&c" gives 'b', and a doubled one is no escape: "&&x" gives '&' itself.
TEST(Menu, AcceleratorsAreTheLowerCasedByteAfterTheFirstAmpersand) {
  const std::vector<std::string> items = {"&Gaussian", "None", "Tail&", "A&b&c", "&&x", "x&9", ""};
  const std::vector<uint8_t> want = {'g', 0, 0, 'b', '&', '9', 0};
  EXPECT_EQ(menuModel::Accelerators(items), want);
}

// Builds a text bitmap of the exact size a menu expects: 17 rows of 3-byte pixels for each item,
// 21 pixels narrower than the menu. White text pixels let the background or highlight show
// unchanged.
std::vector<uint8_t> whiteText(int count, int width) {
  return std::vector<uint8_t>(size_t(count) * 51 * (width - 21), 255);
}

// Five items at width 99 with accelerators n, r, t, g and f. The 0 before the bitmap means no
// separator, and a selected index of -1 means no item carries the dot.
menuModel plainMenu(int selected = -1) {
  return menuModel(99, 5, selected, 0, whiteText(5, 99),
                   menuModel::Accelerators(
                       std::vector<std::string>{"&None", "&Rect", "&Tri", "&Gauss", "&Fast"}));
}

TEST(Menu, RowGeometryAndItemAtWithAndWithoutSeparator) {
  const menuModel plain = plainMenu();
  EXPECT_EQ(plain.height(), 17 * 5 + 6);
  EXPECT_EQ(plain.rowTop(0), 3);
  EXPECT_EQ(plain.rowTop(4), 71);
  // The separator stands before item 2 and adds 9 rows: row 1 still starts at 3 + 17 = 20, but row
  // 2 starts at 3 + 34 + 9 = 46, and the height grows from 74 to 83.
  const menuModel sep(60, 4, -1, 2, whiteText(4, 60), {});
  EXPECT_EQ(sep.height(), 17 * 4 + 15);
  EXPECT_EQ(sep.rowTop(1), 20);
  EXPECT_EQ(sep.rowTop(2), 46);
  // Rows are 17 pixels high from y = 3, and the outermost column on each side belongs to no item,
  // so at width 99 x runs from 1 to 97. The gap answers -2 rather than the -1 of a miss, because a
  // press in the gap leaves the menu open while a press outside closes it.
  const struct {
    const menuModel* m;
    int x, y, want;
  } cases[] = {
      {&plain, 5, 3, 0},   {&plain, 5, 19, 0}, {&plain, 5, 20, 1},   {&plain, 5, 87, 4},
      {&plain, 5, 88, -1}, {&plain, 5, 2, -1}, {&plain, 0, 10, -1},  {&plain, 98, 10, -1},
      {&plain, 97, 10, 0}, {&plain, 1, 10, 0}, {&plain, -5, -5, -1}, {&sep, 5, 36, 1},
      {&sep, 5, 37, -2},   {&sep, 5, 45, -2},  {&sep, 5, 46, 2},     {&sep, 5, 79, 3},
      {&sep, 5, 80, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.m->itemAt(c.x, c.y), c.want) << c.x << "," << c.y;
}

// These helpers build single inputs. A key press carries either a named key or a character, and
// the pointer helpers leave the key fields at their defaults.
menuInput key(Key k, bool keypad = false) {
  return {menuInput::KeyPress, 0, 0, ButtonNone, k, 0, keypad};
}
menuInput rune(int32_t r, bool keypad = false) {
  return {menuInput::KeyPress, 0, 0, ButtonNone, KeyNone, r, keypad};
}
menuInput press(int x, int y, Button b = ButtonLeft) {
  return {menuInput::Press, x, y, b};
}
menuInput release(int x, int y, Button b = ButtonLeft) {
  return {menuInput::Release, x, y, b};
}
menuInput motion(int x, int y) {
  return {menuInput::Motion, x, y};
}

TEST(Menu, KeysMoveTheHighlightWrapAndChoose) {
  const struct {
    const char* name;
    std::vector<menuInput> inputs;
    int item;    // the highlight after them
    bool close;  // of the last input
    int chosen;  // of the last input
  } cases[] = {
      {"up from none", {key(KeyUp)}, 4, false, -1},
      {"up from first", {key(KeyHome), key(KeyUp)}, 4, false, -1},
      {"down from none", {key(KeyDown)}, 0, false, -1},
      {"down from last", {key(KeyEnd), key(KeyDown)}, 0, false, -1},
      {"down twice", {key(KeyDown), key(KeyDown)}, 1, false, -1},
      {"up from last", {key(KeyEnd), key(KeyUp)}, 3, false, -1},
      {"return on highlight", {key(KeyDown), key(KeyDown), key(KeyEnter)}, 1, true, 1},
      {"keypad enter", {key(KeyEnd), key(KeyEnter, true)}, 4, true, 4},
      {"return without highlight", {key(KeyEnter)}, -1, true, -1},
      {"escape", {key(KeyDown), key(KeyEscape)}, 0, true, -1},
      {"accelerator", {rune('t')}, -1, true, 2},
      {"upper-case accelerator", {rune('G')}, -1, true, 3},
      {"accelerator beats highlight", {key(KeyDown), rune('f')}, 0, true, 4},
      {"other keys ignored", {rune('z'), key(KeyF1), rune(0)}, -1, false, -1},
      // With Num Lock off the keypad's arrows, Home and End move nothing; its characters are no
      // accelerators.
      {"keypad keys ignored",
       {key(KeyDown, true), key(KeyHome, true), rune('t', true)},
       -1,
       false,
       -1},
  };
  // Each case starts from a fresh menu with no highlight, and only the outcome of its last input
  // is checked. An accelerator chooses without moving the highlight, so "accelerator beats
  // highlight" ends with item 0 highlighted and item 4 chosen. Enter with no highlight closes the
  // menu and chooses nothing.
  for (const auto& c : cases) {
    menuModel m = plainMenu();
    menuOutcome out;
    for (const menuInput& in : c.inputs) out = m.handle(in);
    EXPECT_EQ(m.item(), c.item) << c.name;
    EXPECT_EQ(out.close, c.close) << c.name;
    EXPECT_EQ(out.chosen, c.chosen) << c.name;
  }
  menuModel m = plainMenu();
  // Home moves the highlight from none to item 0 and so asks for a redraw; a character that
  // matches no accelerator changes nothing and must not.
  EXPECT_TRUE(m.handle(key(KeyHome)).redraw);
  EXPECT_FALSE(m.handle(rune('q')).redraw);
}

TEST(Menu, PointerPressAndReleaseRules) {
  // A separate menu is needed because y = 40 falls in its gap but on item 2 of the plain menu,
  // whose rows 1 and 2 start at 20 and 37.
  const menuModel sepTemplate(60, 4, -1, 2, whiteText(4, 60), {});
  const struct {
    const char* name;
    bool withSeparator;
    std::vector<menuInput> inputs;
    bool close;
    // The release decides, not the press: "click on item" presses on item 1 at y = 25, releases on
    // item 2 at y = 40, and gets 2. A release off the items after a press closes the menu with -1.
    int chosen;
  } cases[] = {
      {"click on item", false, {press(10, 25), release(10, 40)}, true, 2},
      {"right button", false, {press(10, 25, ButtonRight), release(10, 25, ButtonRight)}, true, 1},
      {"press inside release outside", false, {press(10, 25), release(200, 25)}, true, -1},
      {"release without press", false, {release(10, 25)}, false, -1},
      {"press outside", false, {press(10, 95)}, true, -1},
      {"middle button ignored",
       false,
       {press(10, 25, ButtonMiddle), release(10, 25, ButtonMiddle)},
       false,
       -1},
      {"middle release after press",
       false,
       {press(10, 25), release(10, 25, ButtonMiddle)},
       false,
       -1},
      {"side buttons ignored",
       false,
       {press(10, 25, ButtonBack), press(200, 200, ButtonForward)},
       false,
       -1},
      {"press on gap", true, {press(10, 40)}, false, -1},
      {"release on gap", true, {press(10, 25), release(10, 40)}, true, -1},
      {"below separator", true, {press(10, 50), release(10, 50)}, true, 2},
  };
  for (const auto& c : cases) {
    // Handling input changes the menu, so every case works on its own copy of the template or on a
    // new plain menu.
    menuModel m = c.withSeparator ? sepTemplate : plainMenu();
    menuOutcome out;
    for (const menuInput& in : c.inputs) out = m.handle(in);
    EXPECT_EQ(out.close, c.close) << c.name;
    EXPECT_EQ(out.chosen, c.chosen) << c.name;
  }
}

// A menu opened by a press that is still held: releasing that button on the item the pointer was
// dragged to chooses it; a release where nothing was dragged to leaves the menu open for a click.
TEST(Menu, TheOpeningPressChoosesOnReleaseAfterADrag) {
  const struct {
    const char* name;
    std::vector<menuInput> inputs;
    bool close;
    int chosen;
  } cases[] = {
      {"drag and release on an item", {motion(10, 25), motion(10, 57), release(10, 57)}, true, 3},
      {"release in place, no drag", {release(10, 57)}, false, -1},
      {"drag out and release", {motion(10, 57), motion(200, 57), release(200, 57)}, false, -1},
      {"another button's release", {motion(10, 57), release(10, 57, ButtonRight)}, false, -1},
      {"then a click chooses", {release(1, 1), press(10, 25), release(10, 25)}, true, 1},
  };
  for (const auto& c : cases) {
    menuModel m = plainMenu();
    // Tells the menu that the left button was already down when it opened, which has to happen
    // before the first input. Unlike a press made inside the menu, this one does not close it when
    // released outside, and its release ends the hold, so the next click follows the ordinary
    // rules.
    m.holdButton(ButtonLeft);
    menuOutcome out;
    for (const menuInput& in : c.inputs) out = m.handle(in);
    EXPECT_EQ(out.close, c.close) << c.name;
    EXPECT_EQ(out.chosen, c.chosen) << c.name;
  }
}

TEST(Menu, MotionHighlightsTheItemUnderThePointer) {
  menuModel m(60, 4, -1, 2, whiteText(4, 60), {});
  EXPECT_TRUE(m.handle(motion(10, 25)).redraw);
  EXPECT_EQ(m.item(), 1);
  // Still inside row 1, which covers y = 20 to 36, so nothing changes and no redraw is asked for.
  EXPECT_FALSE(m.handle(motion(12, 30)).redraw);
  EXPECT_TRUE(m.handle(motion(10, 40)).redraw);  // the gap highlights nothing
  EXPECT_EQ(m.item(), -1);
  m.handle(motion(10, 70));
  EXPECT_EQ(m.item(), 3);
  // x = 100 lies beyond the 60-pixel width: leaving the menu clears the highlight.
  m.handle(motion(100, 70));
  EXPECT_EQ(m.item(), -1);
}

struct Pixel {
  uint8_t r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
// Prints the channels as numbers. Streamed directly, uint8_t values would come out as characters
// and make a failure unreadable.
std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a) << ")";
}
// Reads one pixel of a tightly packed frame with 4 bytes per pixel. The caller must keep x and y
// inside the frame, as nothing is checked here.
Pixel at(const std::vector<uint8_t>& f, int w, int x, int y) {
  const uint8_t* p = &f[(size_t(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Menu, DrawingComposesFrameSeparatorHighlightDotAndTintedText) {
  const int w = 60, count = 4, tw = w - 21;
  std::vector<uint8_t> text = whiteText(count, w);
  const auto setText = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &text[(size_t(y) * tw + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  setText(0, 0, 0, 0, 0);             // item 0, top-left: black
  setText(5, 17 + 8, 100, 150, 200);  // item 1
  setText(3, 34 + 2, 255, 255, 254);  // item 2, almost white: still copied
  // The dot goes to selected item 2 while the motion below highlights item 1, which shows that the
  // two are independent.
  menuModel m(w, count, 2, 2, text, {});
  m.handle(motion(10, 25));  // highlight item 1
  std::vector<uint8_t> f;
  m.draw(f);
  const int h = m.height();
  ASSERT_EQ(f.size(), size_t(w) * h * 4);
  const Pixel white{255, 255, 255, 255}, grey{166, 166, 166, 255}, blue{213, 230, 246, 255},
      black{0, 0, 0, 255};
  // Text starts at x = 19 and at its row's top, so item 1's pixel (5, 8) lands on (24, 28). In the
  // band it is multiplied by the blue: 100 * 213 / 255 gives 83. The separator runs along the
  // middle row of the 9-row gap, from x = 4 to w - 5. The dot is a 4 x 4 square from (8, 53)
  // without its corners.
  const struct {
    int x, y;
    Pixel want;
  } cases[] = {
      {0, 0, grey},
      {w - 1, 10, grey},
      {30, h - 1, grey},
      {0, h - 1, grey},
      {1, 1, white},
      {30, 2, white},
      {3, 41, white},
      {4, 41, grey},
      {w - 5, 41, grey},
      {w - 4, 41, white},  // separator at y = 41
      {2, 20, blue},
      {w - 3, 36, blue},
      {1, 20, white},
      {w - 2, 20, white},
      {2, 37, white},                                                      // below the band
      {19, 3, black},                                                      // item 0's text
      {24, 28, {100 * 213 / 255, 150 * 230 / 255, 200 * 246 / 255, 255}},  // tinted in the band
      {22, 48, {255, 255, 254, 255}},  // item 2 sits below the gap
      {9, 46 + 7, black},
      {10, 46 + 10, black},
      {8, 46 + 8, black},
      {11, 46 + 9, black},
      {8, 46 + 7, white},
      {11, 46 + 10, white},
      {8, 46 + 10, white},
      {12, 46 + 8, white},
  };
  for (const auto& c : cases) EXPECT_EQ(at(f, w, c.x, c.y), c.want) << c.x << "," << c.y;
}

// Encodes an 8-bit PNG of the given format through libpng's simplified writer.
std::vector<uint8_t> encodePNG(int w, int h, png_uint_32 format, const std::vector<uint8_t>& px) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and just reports the size needed; the second call
  // does the encoding. A row stride of 0 means tightly packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(Menu, DecodeMenuPremultipliesAlphaForEveryColourType) {
  // Half-transparent 200, 100, 50 at alpha 128 becomes 100, 50, 25, since 200 * 128 / 255 is about
  // 100. The opaque pixel keeps its values, and alpha itself is dropped from the result.
  const auto rgba = encodePNG(2, 1, PNG_FORMAT_RGBA, {200, 100, 50, 128, 10, 20, 30, 255});
  const Menu m = DecodeMenu(rgba);
  EXPECT_EQ(m.Width, 2 + 21);
  const std::vector<uint8_t> want = {100, 50, 25, 10, 20, 30};
  EXPECT_EQ(m.RGB, want);

  const Menu grey = DecodeMenu(encodePNG(3, 2, PNG_FORMAT_GRAY, {0, 128, 255, 1, 2, 3}));
  EXPECT_EQ(grey.Width, 24);
  const std::vector<uint8_t> greyWant = {0, 0, 0, 128, 128, 128, 255, 255, 255,
                                         1, 1, 1, 2,   2,   2,   3,   3,   3};
  EXPECT_EQ(grey.RGB, greyWant);

  // White with alpha 0 must come out black: premultiplied, a fully transparent pixel contributes
  // nothing.
  const Menu ga = DecodeMenu(encodePNG(1, 1, PNG_FORMAT_GA, {255, 0}));
  EXPECT_EQ(ga.RGB, std::vector<uint8_t>(3, 0));

  const Menu rgb = DecodeMenu(encodePNG(1, 2, PNG_FORMAT_RGB, {1, 2, 3, 250, 251, 252}));
  EXPECT_EQ(rgb.RGB, (std::vector<uint8_t>{1, 2, 3, 250, 251, 252}));
}

TEST(Menu, DecodeMenuThrowsOnDataThatDoesNotDecode) {
  const auto good = encodePNG(4, 4, PNG_FORMAT_RGB, std::vector<uint8_t>(48, 7));
  std::vector<uint8_t> badCrc = good;
  const auto idat =
      std::search(badCrc.begin(), badCrc.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
  ASSERT_NE(idat, badCrc.end());
  idat[6] ^= 0x55;  // inside the image data: its CRC no longer matches
  // In order: no data, a signature cut short, a file missing its last 20 bytes, which reaches past
  // the 12-byte IEND chunk into the one before it, a checksum mismatch, and bytes with no PNG
  // signature.
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      {0x89, 'P', 'N', 'G'},
      std::vector<uint8_t>(good.begin(), good.begin() + long(good.size()) - 20),
      badCrc,
      std::vector<uint8_t>(200, 0),
  };
  for (const auto& c : cases) EXPECT_THROW(DecodeMenu(c), std::runtime_error) << c.size();
  // The undamaged image decodes, so the exceptions above come from the damage and not from the
  // encoder's output.
  EXPECT_NO_THROW(DecodeMenu(good));
}

}  // namespace
}  // namespace tessel::panel
