// Caption pictures: panel labels drawn with the system-font painter (over the built-in Regular
// data, the same face as the system's Liberation Sans) and with the kit's fallback caption fonts,
// on the panel face colour at scales 1 and 2, compared with the reference PNGs beside this file.
// QUILLON_WRITE_REFERENCES=1 writes the references instead.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "base/utf8.h"
#include "panel/captions.h"
#include "panel/fontstore.h"
#include "panel/x11font.h"
#include "panel_labels.h"
#include "png_file.h"

namespace tessel::panel {
namespace {

const native::Size logical{241, 85};

using testsupport::kPanelLabels;
using testsupport::ScaledPanelLabels;

std::vector<uint8_t> faceFrame(native::Size s) {
  std::vector<uint8_t> f(size_t(s.Width) * s.Height * 4);
  for (size_t i = 0; i < f.size(); i++) f[i] = i % 4 == 3 ? 255 : 245;
  return f;
}

// As the editor draws with a system font: pixel size round(11 x scale), pen at (X, Y + size),
// clipped to the label's columns. That painter reads UTF-8, the kit's caption fonts Latin-1.
std::vector<uint8_t> systemCaptions(int scale) {
  const native::Size size{logical.Width * scale, logical.Height * scale};
  auto frame = faceFrame(size);
  const auto data = fontstore::RegularData();
  auto painter = x11font::Painter::FromData({data.begin(), data.end()}, "built-in");
  EXPECT_TRUE(painter && painter->SetSize(11 * scale));
  for (const Label& l : ScaledPanelLabels(scale))
    painter->DrawDarkText(frame, size, {{l.X, 0}, {l.X + l.Width, size.Height}},
                          {l.X, l.Y + 11 * scale}, utf8::FromLatin1(l.Text));
  return frame;
}

// As the editor draws without one: label boxes in frame pixels (density 1 at every scale).
std::vector<uint8_t> fallbackCaptions(int scale) {
  const native::Size size{logical.Width * scale, logical.Height * scale};
  auto frame = faceFrame(size);
  const auto labels = ScaledPanelLabels(scale);
  PaintColorCaptions(frame, size, size, labels);
  return frame;
}

// The kit's density-2 path: logical label boxes on a frame twice as tall.
std::vector<uint8_t> fallbackDensity2() {
  const native::Size size{logical.Width * 2, logical.Height * 2};
  auto frame = faceFrame(size);
  PaintColorCaptions(frame, size, logical, kPanelLabels);
  return frame;
}

std::string referencePath(const std::string& name) {
  return std::string(PANEL_REFERENCE_DIR) + "/" + name + ".png";
}

void checkPicture(const std::string& name, int scale, const std::vector<uint8_t>& rgba) {
  testsupport::CheckPicture(referencePath(name), logical.Width * scale, logical.Height * scale,
                            rgba);
}

TEST(CaptionPictures, MatchTheReferences) {
  checkPicture("captions_system_1x", 1, systemCaptions(1));
  checkPicture("captions_system_2x", 2, systemCaptions(2));
  checkPicture("captions_fallback_1x", 1, fallbackCaptions(1));
  checkPicture("captions_fallback_2x", 2, fallbackCaptions(2));
  checkPicture("captions_fallback_density2", 2, fallbackDensity2());
}

}  // namespace
}  // namespace tessel::panel
