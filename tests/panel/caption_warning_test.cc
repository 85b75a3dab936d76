// The caption-font warning: printed once per process, at the first caption painted. Alone in its
// executable so that no other test paints first.
#include <gtest/gtest.h>

#include "panel/captions.h"
#include "panel/fontstore.h"

namespace tessel::panel {
namespace {

TEST(CaptionWarning, AppearsOnceAtTheFirstCaption) {
  const native::Size size{60, 20};
  std::vector<uint8_t> frame(60 * 20 * 4, 245);
  const Label l{"Amp", 1, 1, 50, 13, 12};
  fontstore::forgetFallbackWarnings();
  testing::internal::CaptureStderr();
  for (int editor = 0; editor < 3; editor++)
    PaintColorCaptions(frame, size, size, std::span(&l, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Orrin panel: built without the tessel_fonts tag; captions use the Liberation Sans "
            "fallback (see FONTS.md)\n");
}

}  // namespace
}  // namespace tessel::panel
