// The editor's captions: the face it draws with, every caption whole in its box, and whole panels
// with their captions drawn with the built-in face against reference pictures reviewed by eye.
#include "quillon/editor_captions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "no_system_fonts.h"
#include "png_file.h"

namespace quillon {
namespace {

using tessel::plugin::EditorSize;

// First in this file: the warning is printed once per process.
TEST(CaptionFont, WithoutASystemFaceTheBuiltInOneIsTakenWithOneWarning) {
  testsupport::NoSystemFonts env;
  testing::internal::CaptureStderr();
  for (int editor = 0; editor < 2; ++editor) {
    const auto font = openCaptionFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Path(), "built-in");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Orrin panel: built without the tessel_fonts tag; captions use the Liberation Sans "
            "fallback (see FONTS.md)\n");
}

EditorSize scaled(EditorSize logical, int factor) {
  return {logical.Width * factor, logical.Height * factor};
}

// A panel showing the longest texts of both lists.
ditherPanelState longTexts() {
  ditherPanelState s;
  s.values = {16, 1, 4, 1, 1};  // "Fast Gauss", "Simple Error Feedback (1st Order)"
  s.depth = "16";
  return s;
}

// Draws text at the label's pen, clipped to clip, into a blank frame of size.
std::vector<uint8_t> drawAlone(tessel::panel::x11font::Painter& font, EditorSize size,
                               const tessel::panel::Label& l, int baseline, const std::string& text,
                               tessel::panel::Rect clip) {
  std::vector<uint8_t> frame(size_t(size.Width) * size.Height * 4, 255);
  font.DrawDarkText(frame, {size.Width, size.Height}, clip, {l.X, l.Y + baseline}, text);
  return frame;
}

// Every caption the panel draws is whole at scales 1 and 2, with the built-in face and with the
// system face the editor finds: its advance fits its box and no ink is cut. The built-in face
// needs no smaller size.
TEST(CaptionFit, EveryCaptionIsWholeAtScalesOneAndTwo) {
  std::vector<std::unique_ptr<tessel::panel::x11font::Painter>> fonts;
  fonts.push_back(tessel::panel::x11font::BuiltIn());
  fonts.push_back(openCaptionFont());
  for (const auto& font : fonts) {
    ASSERT_NE(font, nullptr);
    SCOPED_TRACE(font->Path());
    for (EditorSize logical : {kShelfPanelSize, kFIRPanelSize}) {
      for (int factor : {1, 2}) {
        const EditorSize size = scaled(logical, factor);
        const int pixels = captionFontSize(size, logical);
        const auto labels = ditherLabels(size, logical, longTexts());
        const auto fitted = fitLabels(*font, labels, pixels);
        for (size_t i = 0; i < labels.size(); ++i) {
          const tessel::panel::Label& l = labels[i];
          const fittedLabel& f = fitted[i];
          if (l.Fit == tessel::panel::Overflow::Clip) continue;
          SCOPED_TRACE(l.Text + " at scale " + std::to_string(factor));
          ASSERT_TRUE(font->SetSize(f.pixels));
          EXPECT_LE(font->Advance(f.text), int64_t{l.Width} * 64);
          const tessel::panel::Rect box{{l.X, 0}, {l.X + l.Width, size.Height}};
          const tessel::panel::Rect all{{0, 0}, {size.Width, size.Height}};
          EXPECT_TRUE(drawAlone(*font, size, l, pixels, f.text, box) ==
                      drawAlone(*font, size, l, pixels, f.text, all))
              << "ink outside the box";
          EXPECT_TRUE(f.text == l.Text || (l.Fit == tessel::panel::Overflow::Ellipsis &&
                                           f.text.ends_with("\xE2\x80\xA6")))
              << f.text;
          if (font->Path() == "built-in" && l.Fit == tessel::panel::Overflow::Shrink) {
            EXPECT_EQ(f.pixels, pixels);
            EXPECT_EQ(f.text, l.Text);
          }
        }
      }
    }
  }
}

// At scale 0.5 the 6-pixel captions are wider than their halved boxes: all of them take the
// size of the one that needs the smallest, so the captions stay one size.
TEST(CaptionFit, CaptionsThatMustShrinkShareOneSize) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  const EditorSize half{126, 43};  // the FIR panel at scale 0.5
  const int pixels = captionFontSize(half, kFIRPanelSize);
  ASSERT_EQ(pixels, 6);
  const auto labels = ditherLabels(half, kFIRPanelSize, longTexts());
  const auto fitted = fitLabels(*font, labels, pixels);
  for (size_t i = 0; i < labels.size(); ++i) {
    const bool caption = labels[i].Fit == tessel::panel::Overflow::Shrink;
    EXPECT_EQ(fitted[i].pixels, caption ? 5 : 6) << labels[i].Text;
    ASSERT_TRUE(font->SetSize(fitted[i].pixels));
    EXPECT_LE(font->Advance(fitted[i].text), int64_t{labels[i].Width} * 64) << labels[i].Text;
  }
}

// A caption wider than its box takes the largest size at which it fits, down to 1; a list text
// is cut after the most characters that fit with an ellipsis; a clipped label keeps its text.
TEST(CaptionFit, ATextTooWideForItsBoxShrinksOrEndsInAnEllipsis) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  using tessel::panel::Overflow;
  const struct {
    const char* text;
    int width, pixels;
    Overflow fit;
    int wantPixels;
    const char* wantText;  // null: the text itself
  } cases[] = {
      {"Noiseshaper Type:", 60, 11, Overflow::Shrink, 7, nullptr},
      {"Amp:", 25, 11, Overflow::Shrink, 10, nullptr},
      {"Limit", 200, 11, Overflow::Shrink, 11, nullptr},
      {"Final Bit Depth:", 300, 88, Overflow::Shrink, 43, nullptr},
      {"Bit", 1, 11, Overflow::Shrink, 1, nullptr},
      {"Bit", 0, 1, Overflow::Shrink, 1, nullptr},
      {"Simple Error Feedback (1st Order)", 120, 11, Overflow::Ellipsis, 11,
       "Simple Error Feedbac\xE2\x80\xA6"},  // the FIR panel's list at scale 1
      {"Simple Error Feedback (1st Order)", 168, 11, Overflow::Ellipsis, 11,
       "Simple Error Feedback (1st Ord\xE2\x80\xA6"},
      {"Simple Error Feedback (1st Order)", 169, 11, Overflow::Ellipsis, 11, nullptr},
      {"Simple Error Feedback", 78, 11, Overflow::Ellipsis, 11,
       "Simple Error\xE2\x80\xA6"},  // the space before the ellipsis dropped
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 18, 11, Overflow::Ellipsis, 11,
       "\xE2\x82\xAC\xE2\x80\xA6"},  // cut between characters, not inside one
      {"Triangular", 2, 11, Overflow::Ellipsis, 11, "\xE2\x80\xA6"},
      {"Noiseshaper Type:", 60, 11, Overflow::Clip, 11, nullptr},
  };
  for (const auto& c : cases) {
    tessel::panel::Label l;
    l.Text = c.text;
    l.Width = c.width;
    l.Fit = c.fit;
    const fittedLabel f = fitLabel(*font, l, c.pixels);
    EXPECT_EQ(f.pixels, c.wantPixels) << c.text << " in " << c.width;
    EXPECT_EQ(f.text, c.wantText ? c.wantText : c.text) << c.text << " in " << c.width;
  }
}

// The field's caret and selection sit where the built-in face's glyphs end, not 6 pixels a
// character apart: "0x1f" ends at 20.8 pixels, not 24, and "5 €" has a 3-pixel space.
TEST(CaretAndSelection, SitAtTheGlyphsAdvances) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  const struct {
    int factor;
    const char* depth;
    size_t caret, anchor;
    int left, right;  // the caret's column, or the band's columns [left, right)
  } cases[] = {
      {1, "0x1f", 4, 4, 125, 126},           {1, "0x1f", 4, 0, 104, 125},
      {1, "0x1f", 1, 3, 110, 122},           {1, "5 \xE2\x82\xAC", 2, 2, 113, 114},
      {1, "5 \xE2\x82\xAC", 5, 0, 104, 119}, {2, "0x1f", 4, 4, 246, 247},
      {1, "88888888", 8, 8, 130, 131},  // cut at the spin buttons, as the text is
      {1, "88888888", 8, 0, 104, 131},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.depth) + " at " + std::to_string(c.caret));
    ditherPanelState s = longTexts();
    s.depth = c.depth;
    s.focus = 0;
    s.caret = c.caret;
    s.anchor = c.anchor;
    const EditorSize size = scaled(kShelfPanelSize, c.factor);
    const std::vector<uint8_t> f =
        ditherPanel(size, kShelfPanelSize, s, captionPainter(font.get()));
    // The row below the field's top edge, above every glyph.
    const int row = 4 * c.factor + 3;
    const auto grey = [&](int x) { return int(f[(size_t(row) * size.Width + x) * 4]); };
    const int inside = c.caret == c.anchor ? 0 : 190;
    EXPECT_EQ(grey(c.left - 1), 255);
    EXPECT_EQ(grey(c.left), inside);
    EXPECT_EQ(grey(c.right - 1), inside);
    EXPECT_EQ(grey(c.right), c.right == 131 ? 227 : 255);  // or the spin button's edge
  }
}

// A menu is as wide as its list, or as its widest item needs: the dither types fit the list's
// 99 pixels, the noise shapers need 198. Nothing of an item is cut: beside the bitmap a wider
// menu's columns are blank.
TEST(MenuWidth, AMenuIsAsWideAsItsListOrItsWidestItem) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  const struct {
    std::span<const std::string_view> items;
    int list, want;
  } cases[] = {{ditherTypeTexts, 99, 99}, {noiseShaperTexts, 145, 198}};
  for (const auto& c : cases) {
    const tessel::panel::Menu menu = makeMenu(font.get(), c.list, c.items);
    EXPECT_EQ(menu.Width, c.want);
    const tessel::panel::Menu wide = makeMenu(font.get(), 600, c.items);
    const size_t columns = size_t(menu.Width) - 21, wideColumns = size_t(wide.Width) - 21;
    ASSERT_EQ(wide.RGB.size(), wideColumns * 17 * c.items.size() * 3);
    for (size_t y = 0; y < 17 * c.items.size(); ++y) {
      for (size_t x = 0; x < wideColumns; ++x) {
        const uint8_t* w = &wide.RGB[(y * wideColumns + x) * 3];
        if (x >= columns) {
          ASSERT_TRUE(w[0] == 255 && w[1] == 255 && w[2] == 255) << "row " << y << " cut";
        } else {
          ASSERT_EQ(w[0], menu.RGB[(y * columns + x) * 3]) << y << " " << x;
        }
      }
    }
  }
  EXPECT_EQ(makeMenu(nullptr, 145, noiseShaperTexts).Width, 145);
}

// Whole panels with their captions, drawn with the built-in face (the fallback; the same
// Liberation Sans as the system's). QUILLON_WRITE_REFERENCES=1 rewrites the pictures.
TEST(CaptionPictures, PanelsWithTheBuiltInFaceMatchTheReferences) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  for (auto [name, logical] :
       {std::pair{"shelf", kShelfPanelSize}, std::pair{"fir", kFIRPanelSize}}) {
    for (int factor : {1, 2}) {
      const EditorSize size = scaled(logical, factor);
      const std::vector<uint8_t> frame =
          ditherPanel(size, logical, longTexts(), captionPainter(font.get()));
      const auto path = std::filesystem::path(QUILLON_TEST_DIR) / "references" /
                        ("captions_" + std::string(name) + "_" + std::to_string(factor) + "x.png");
      testsupport::CheckPicture(path, size.Width, size.Height, frame);
    }
  }
}

}  // namespace
}  // namespace quillon
