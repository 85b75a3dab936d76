// Blending and the base renderer: the 8-bit arithmetic, the blenders' results, span and line
// clipping, clearing, and the clip-box rule.
#include "renderer/detail/pixfmt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/detail/renderer_base.h"

namespace tessel::renderer {
namespace {

// Checks blending from the bottom up, to the exact byte: first the 8-bit arithmetic, then the
// blenders built on one-pixel buffers, then spans and clears through a pixel format, and last the
// clip box of the base renderer. Later tests compute some expected values with Mul, Lerp and
// Prelerp, so a failure in the first test makes those expectations unreliable too. The buffers are
// tiny so that each expected pixel can be worked out by hand.
TEST(BlendMath, MulLerpPrelerp) {
  // Runs through all 65,536 pairs. Doubling the product and adding 255 before dividing by 510
  // rounds without fractions: 128 × 128 gives 33023 / 510 = 64, for an exact value of 64.25.
  for (uint32_t a = 0; a < 256; ++a) {
    for (uint32_t b = 0; b < 256; ++b) {
      // a × b / 255 rounded to nearest.
      ASSERT_EQ(Mul(a, b), (a * b * 2 + 255) / 510) << a << " " << b;
    }
  }
  // 128 is slightly more than half of 255, so the two directions give 127 and 128 rather than the
  // same middle value.
  EXPECT_EQ(Lerp(255, 0, 128), 127);
  EXPECT_EQ(Lerp(0, 255, 128), 128);
  // The step is 79 × 128 / 255 = 39.65, rounded to 40, and 245 - 40 = 205.
  EXPECT_EQ(Lerp(245, 166, 128), 205);
  EXPECT_EQ(Lerp(10, 10, 77), 10);
  // Full alpha must land exactly on the target in both directions, with no rounding left over.
  EXPECT_EQ(Lerp(0, 255, 255), 255);
  EXPECT_EQ(Lerp(255, 0, 255), 0);
  // The second value is already multiplied by the alpha, so it is added whole: 255 - 128 + 128 =
  // 255, and 0 + 128 = 128.
  EXPECT_EQ(Prelerp(255, 128, 128), 255);
  EXPECT_EQ(Prelerp(0, 128, 128), 128);
}

struct BlendCase {
  Color dst;
  Color src;
  uint8_t cover;
  // The expected results, one for each blender, in the order in which the loop of the test calls
  // them.
  Color plain, fixed, straight, pre;
};

// Blends a single pixel through the whole pixel format, not by calling the blender directly, so
// the shortcuts for full cover and for nothing to blend are part of what is tested. The cover is
// passed as a run of length one.
template <class Blender>
Color blendOne(Color dst, Color src, uint8_t cover) {
  std::vector<uint8_t> px = {dst.R, dst.G, dst.B, dst.A};
  RenderingBuffer rbuf(px, 1, 1, 4);
  PixFmtAlphaBlendRGBA<Blender> pf(rbuf);
  pf.BlendSolidHspan(0, 0, 1, src, &cover, 1);
  return pf.Pixel(0, 0);
}

// The four blenders differ in one case alone, red at cover 128 over a fully transparent pixel: the
// two plain ones keep the colour at 255 and put the coverage in alpha, while the other two store
// the red already scaled to 128.
TEST(Blenders, ResultsOfEachBlender) {
  const Color white{255, 255, 255, 255}, none{0, 0, 0, 0}, black{0, 0, 0, 255}, red{255, 0, 0, 255};
  const std::vector<BlendCase> cases = {
      {white,
       black,
       128,
       {127, 127, 127, 255},
       {127, 127, 127, 255},
       {127, 127, 127, 255},
       {127, 127, 127, 255}},
      {white,
       black,
       64,
       {191, 191, 191, 255},
       {191, 191, 191, 255},
       {191, 191, 191, 255},
       {191, 191, 191, 255}},
      {none, red, 128, {255, 0, 0, 128}, {255, 0, 0, 128}, {128, 0, 0, 128}, {128, 0, 0, 128}},
      {{245, 245, 245, 255},
       {166, 166, 166, 255},
       128,
       {205, 205, 205, 255},
       {205, 205, 205, 255},
       {205, 205, 205, 255},
       {205, 205, 205, 255}},
      {white,
       red,
       128,
       {255, 127, 127, 255},
       {255, 127, 127, 255},
       {255, 127, 127, 255},
       {255, 127, 127, 255}},
      // Full cover of an opaque colour copies it.
      {{1, 2, 3, 4},
       {9, 8, 7, 255},
       255,
       {9, 8, 7, 255},
       {9, 8, 7, 255},
       {9, 8, 7, 255},
       {9, 8, 7, 255}},
      // Nothing to blend: alpha 0 or cover 0.
      {{1, 2, 3, 4}, {9, 8, 7, 0}, 255, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, {9, 8, 7, 255}, 0, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const BlendCase& c : cases) {
    EXPECT_EQ(blendOne<BlenderRGBA8Plain>(c.dst, c.src, c.cover), c.plain);
    EXPECT_EQ(blendOne<BlenderRGBA8PlainFixed>(c.dst, c.src, c.cover), c.fixed);
    EXPECT_EQ(blendOne<BlenderRGBA8>(c.dst, c.src, c.cover), c.straight);
    EXPECT_EQ(blendOne<BlenderRGBA8Pre>(c.dst, c.src, c.cover), c.pre);
  }
}

TEST(Blenders, PlainKeepsTheDestinationStraight) {
  // Half-transparent grey over half-transparent blue stays a straight colour: its channels
  // are those of the premultiplied result divided by the new alpha.
  const Color got = blendOne<BlenderRGBA8Plain>({0, 0, 200, 128}, {100, 100, 100, 128}, 255);
  const uint32_t alpha = Mul(128, 255);
  // 128 + 128 - 64 = 192, the alpha of two half-transparent layers.
  const uint32_t a = Prelerp(128, alpha, alpha);
  EXPECT_EQ(got.A, a);
  // Lerp gives 50, and 50 × 255 / 192 = 66 with the division rounding down.
  EXPECT_EQ(got.R, Lerp(0, 100, alpha) * 255 / a);
  // The destination blue is multiplied by its own alpha first: 200 becomes 100, blending with 100
  // leaves 100, and dividing by the new alpha gives 132. The cap keeps the expectation within a
  // byte.
  EXPECT_EQ(got.B, std::min<uint32_t>(255, Lerp(Mul(200, 128), 100, alpha) * 255 / a));
}

// Owns the bytes and a rendering buffer attached to them. What is drawn through rbuf() therefore
// shows up in at() and bytes(), and the vector must keep its size and place while it is in use.
class PixelBuffer {
 public:
  PixelBuffer(int w, int h, Color fill) : w_(w), bytes_(static_cast<std::size_t>(w) * h * 4) {
    for (std::size_t i = 0; i < bytes_.size(); i += 4) {
      // Copies the colour as raw memory, which relies on Color being four bytes in R, G, B, A
      // order.
      std::memcpy(&bytes_[i], &fill, 4);
    }
    rbuf_.Attach(bytes_, w, h, w * 4);
  }
  // Reads the bytes itself instead of asking the pixel format, so the check does not depend on the
  // code under test.
  Color at(int x, int y) const {
    const uint8_t* p = &bytes_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  RenderingBuffer& rbuf() { return rbuf_; }
  // Returned by reference; the tests take a snapshot by assigning it to a plain auto variable,
  // which copies.
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  int w_;
  std::vector<uint8_t> bytes_;
  RenderingBuffer rbuf_;
};

TEST(PixFmt, SpanClippedOnTheLeftSkipsItsCovers) {
  PixelBuffer buf(4, 1, {255, 255, 255, 255});
  PixFmtRGBA32Plain pf(buf.rbuf());
  const uint8_t covers[5] = {255, 255, 255, 128, 64};
  // Covers x from -3 to 1. The first three covers fall off the left side, so pixels 0 and 1 must
  // get 128 and 64; starting again at the first cover would paint them black.
  pf.BlendSolidHspan(-3, 0, 5, {0, 0, 0, 255}, covers, 5);
  EXPECT_EQ(buf.at(0, 0), (Color{127, 127, 127, 255}));
  EXPECT_EQ(buf.at(1, 0), (Color{191, 191, 191, 255}));
  EXPECT_EQ(buf.at(2, 0), (Color{255, 255, 255, 255}));
  // Beyond the row's end, outside the rows, and zero covers: nothing.
  const auto before = buf.bytes();
  pf.BlendSolidHspan(4, 0, 3, {0, 0, 0, 255}, covers, 3);
  pf.BlendSolidHspan(0, 1, 3, {0, 0, 0, 255}, covers, 3);
  pf.BlendSolidHspan(0, -1, 3, {0, 0, 0, 255}, covers, 3);
  const uint8_t zeros[4] = {};
  pf.BlendSolidHspan(0, 0, 4, {0, 0, 0, 255}, zeros, 4);
  // The other way to draw nothing: full cover, but a colour with alpha 0.
  pf.BlendHline(0, 0, 4, {0, 0, 0, 0}, 255);
  EXPECT_EQ(buf.bytes(), before);
  // The run stops at the end of its covers.
  pf.BlendSolidHspan(0, 0, 4, {0, 0, 0, 255}, covers, 2);
  EXPECT_EQ(buf.at(1, 0), (Color{0, 0, 0, 255}));
  EXPECT_EQ(buf.at(2, 0), (Color{255, 255, 255, 255}));
}

TEST(PixFmt, ClearWritesEveryPixelWhateverTheLayout) {
  // Tight rows, rows with four bytes of padding, and rows stored bottom up. The fill of 7 shows
  // which bytes were left alone.
  for (int stride : {12, 16, -12}) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::abs(stride)) * 3, 7);
    RenderingBuffer rbuf(bytes, 3, 3, stride);
    PixFmtRGBA32Plain pf(rbuf);
    pf.Clear({1, 2, 3, 4});
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(pf.Pixel(x, y), (Color{1, 2, 3, 4})) << stride;
    }
    // Row padding is not a pixel.
    if (stride == 16) {
      EXPECT_EQ(bytes[12], 7);
    }
  }
  // A buffer too short for its rows clears the rows it has.
  std::vector<uint8_t> shortBytes(20, 7);
  // Two rows of 8 bytes use 16 of the 20, so the third row has room for one pixel.
  RenderingBuffer rbuf(shortBytes, 2, 3, 8);
  PixFmtRGBA32Plain pf(rbuf);
  pf.Clear({9, 9, 9, 9});
  EXPECT_EQ(pf.Pixel(1, 1), (Color{9, 9, 9, 9}));
  EXPECT_EQ(pf.Pixel(0, 2), (Color{9, 9, 9, 9}));
  // This pixel lies past the end of the bytes and reads as a default Color instead of reaching
  // outside.
  EXPECT_EQ(pf.Pixel(1, 2), (Color{}));
}

TEST(RendererBase, ClipBoxRuleAndClippedWrites) {
  PixelBuffer buf(6, 4, {255, 255, 255, 255});
  PixFmtRGBA32Plain pf(buf.rbuf());
  RendererBase<PixFmtRGBA32Plain> ren(pf);
  // The box has inclusive ends, so a width of 6 gives 5 and a height of 4 gives 3.
  EXPECT_EQ(ren.ClipBoxRect().X2, 5);
  EXPECT_EQ(ren.ClipBoxRect().Y2, 3);

  // A box clipped down to one column is refused and nothing is drawable.
  EXPECT_FALSE(ren.ClipBox(5, 0, 9, 3));
  const auto before = buf.bytes();
  // The refused box does not leave the former one in force: these coordinates are inside the
  // buffer and would have been drawn before.
  ren.BlendHline(0, 1, 5, {0, 0, 0, 255}, 255);
  ren.CopyPixel(5, 1, {0, 0, 0, 255});
  const uint8_t covers[6] = {255, 255, 255, 255, 255, 255};
  ren.BlendSolidHspan(0, 1, 6, {0, 0, 0, 255}, covers, 6);
  EXPECT_EQ(buf.bytes(), before);
  EXPECT_FALSE(ren.ClipBox(2, 2, 4, 2));  // one row

  // Corners in either order, narrowed to the buffer.
  ASSERT_TRUE(ren.ClipBox(4, 9, 1, -2));
  EXPECT_EQ(ren.ClipBoxRect().X1, 1);
  EXPECT_EQ(ren.ClipBoxRect().Y1, 0);
  EXPECT_EQ(ren.ClipBoxRect().X2, 4);
  EXPECT_EQ(ren.ClipBoxRect().Y2, 3);
  const uint8_t ramp[6] = {10, 20, 30, 40, 50, 60};
  // Starts at x = -1, so pixel x takes ramp[x + 1]: pixel 1 gets 30 and pixel 4 gets 60. The
  // covers for pixels 0 and -1 have to be skipped along with them.
  ren.BlendSolidHspan(-1, 0, 6, {0, 0, 0, 255}, ramp, 6);
  EXPECT_EQ(buf.at(0, 0), (Color{255, 255, 255, 255}));
  EXPECT_EQ(buf.at(1, 0).R, 255 - Mul(255, 30));
  EXPECT_EQ(buf.at(4, 0).R, 255 - Mul(255, 60));
  EXPECT_EQ(buf.at(5, 0), (Color{255, 255, 255, 255}));
  ren.BlendHline(5, 2, 0, {0, 0, 0, 255}, 255);  // inclusive ends in either order
  // The line asked for 0 to 5, and the box cuts it to columns 1 to 4.
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(buf.at(x, 2), (x >= 1 && x <= 4 ? Color{0, 0, 0, 255} : Color{255, 255, 255, 255}))
        << x;
  }
}

}  // namespace
}  // namespace tessel::renderer
