// The editor's captions: the face it draws with, and whole panels with their captions drawn with
// the built-in face against reference pictures reviewed by eye.
#include "quillon/editor_captions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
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

// Whole panels with their captions, drawn with the built-in face (the fallback; the same
// Liberation Sans as the system's). QUILLON_WRITE_REFERENCES=1 rewrites the pictures.
TEST(CaptionPictures, PanelsWithTheBuiltInFaceMatchTheReferences) {
  const auto font = tessel::panel::x11font::BuiltIn();
  ASSERT_NE(font, nullptr);
  const bool write = std::getenv("QUILLON_WRITE_REFERENCES") != nullptr;
  for (auto [name, logical] :
       {std::pair{"shelf", kShelfPanelSize}, std::pair{"fir", kFIRPanelSize}}) {
    for (int factor : {1, 2}) {
      const EditorSize size = scaled(logical, factor);
      const std::vector<uint8_t> frame =
          ditherPanel(size, logical, longTexts(), captionPainter(font.get()));
      const auto path = std::filesystem::path(QUILLON_TEST_DIR) / "references" /
                        ("captions_" + std::string(name) + "_" + std::to_string(factor) + "x.png");
      if (write) {
        ASSERT_TRUE(testsupport::WritePNG(path, size.Width, size.Height, frame.data())) << path;
        continue;
      }
      int width = 0, height = 0;
      std::vector<uint8_t> reference;
      ASSERT_TRUE(testsupport::ReadPNG(path, &width, &height, &reference)) << "missing " << path;
      EXPECT_EQ(width, size.Width) << path;
      EXPECT_EQ(height, size.Height) << path;
      EXPECT_TRUE(reference == frame) << path << " differs from the painted panel";
    }
  }
}

}  // namespace
}  // namespace quillon
