// Pixel values and frame conversion for the visuals X servers offer.
#include "native/visual.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel::native::pixfmt {
namespace {

// Depth 24 stored in 32 bits, least significant byte first, so a pixel lies in memory as blue,
// green, red and an unused byte.
Visual rgb24() {
  return {24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
}
// Differs from rgb24 in depth alone. The eight bits outside the colour masks now belong to the
// pixel, and Opaque sets them.
Visual argb32() {
  return {32, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
}
Visual rgb565(bool msb) {
  return {16, 16, 32, msb, 0xF800, 0x7E0, 0x1F};
}

// Converts a single pixel into one padded row. The 0xEE fill shows which bytes were not written: a
// 16-bit pixel in a row padded to 32 bits leaves the last two at 0xEE.
std::vector<uint8_t> convertOne(const Visual& v, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t px[4] = {r, g, b, a};
  std::vector<uint8_t> dst(v.Stride(1), 0xEE);
  EXPECT_FALSE(v.Convert(dst, {px, 1, 1, 4}, 1, 1, 0, 1));
  return dst;
}

TEST(Pixfmt, DerivedValues) {
  EXPECT_TRUE(rgb24().Fast());
  EXPECT_TRUE(argb32().Fast());
  EXPECT_FALSE(rgb565(false).Fast());
  Visual msb = rgb24();
  msb.MSBFirst = true;
  EXPECT_FALSE(msb.Fast());
  Visual bgr = rgb24();
  // Swapped red and blue masks need a different byte order from the fast path's, so the general
  // path has to take over.
  std::swap(bgr.Red, bgr.Bl);
  EXPECT_FALSE(bgr.Fast());
  EXPECT_EQ(rgb24().Opaque(), 0u);
  EXPECT_EQ(argb32().Opaque(), 0xFF000000u);

  // Stride rounds the row's bits up to the pad and returns bytes. Three 24-bit pixels are 72 bits:
  // 96 bits or 12 bytes with a pad of 32, 9 bytes with a pad of 8. A pad of 0 gives the same 8
  // bytes as a pad of 32 for five 8-bit pixels.
  struct Case {
    uint8_t bpp, pad;
    int32_t width;
    size_t stride;
  } strides[] = {{32, 32, 500, 2000}, {16, 32, 3, 8}, {16, 16, 3, 6}, {24, 32, 3, 12},
                 {24, 8, 3, 9},       {8, 32, 5, 8},  {8, 0, 5, 8},   {32, 32, 0, 0}};
  for (const Case& c : strides) {
    Visual v{24, c.bpp, c.pad, false, 0xFF0000, 0xFF00, 0xFF};
    EXPECT_EQ(v.Stride(c.width), c.stride) << int(c.bpp) << "/" << int(c.pad) << " " << c.width;
  }
}

// A value is scaled from 0..255 to the mask's range, rounded to nearest and shifted into place.
// For the five-bit mask 0x1F, 4 * 31 / 255 is 0.49 and gives 0, while 5 * 31 / 255 is 0.61 and
// gives 1. An empty mask gives 0.
TEST(Pixfmt, ChannelRoundsToTheMaskWidth) {
  struct Case {
    uint32_t mask;
    uint8_t value;
    uint32_t want;
  } cases[] = {{0, 200, 0},           {0xFF, 0, 0},          {0xFF, 255, 0xFF},
               {0xFF00, 17, 0x1100},  {0xF800, 255, 0xF800}, {0xF800, 128, 16 << 11},
               {0x7E0, 128, 32 << 5}, {0x1F, 128, 16},       {0x1F, 4, 0},
               {0x1F, 5, 1},          {0x1F, 13, 2},         {0x3FF00000, 255, 0x3FF00000}};
  for (const Case& c : cases) {
    EXPECT_EQ(Channel(c.mask, c.value), c.want)
        << std::hex << c.mask << " " << std::dec << int(c.value);
  }
  EXPECT_EQ(rgb565(false).Pixel(255, 255, 255), 0xFFFFu);
  EXPECT_EQ(rgb565(false).Pixel(128, 128, 128), (16u << 11) | (32u << 5) | 16u);
  EXPECT_EQ(argb32().Pixel(1, 2, 3), 0xFF010203u);
}

// The source alpha of 40 never shows up in the result: the spare byte is 0 at depth 24 and 255 at
// depth 32. Grey 128 in 565 is 16 << 11 | 32 << 5 | 16 = 0x8410, stored as 10 84, or as 84 10 when
// the most significant byte comes first.
TEST(Pixfmt, ConvertsOnePixelPerFormat) {
  struct Case {
    const char* name;
    Visual v;
    uint8_t r, g, b, a;
    std::vector<uint8_t> want;
  } cases[] = {
      {"24-bit fast", rgb24(), 10, 20, 30, 40, {30, 20, 10, 0}},
      {"32-bit fast", argb32(), 10, 20, 30, 40, {30, 20, 10, 255}},
      {"24-bit MSB first",
       {24, 32, 32, true, 0xFF0000, 0xFF00, 0xFF},
       10,
       20,
       30,
       40,
       {0, 10, 20, 30}},
      {"32-bit MSB first",
       {32, 32, 32, true, 0xFF0000, 0xFF00, 0xFF},
       10,
       20,
       30,
       40,
       {255, 10, 20, 30}},
      {"BGR 32", {24, 32, 32, false, 0xFF, 0xFF00, 0xFF0000}, 10, 20, 30, 40, {10, 20, 30, 0}},
      {"packed 24", {24, 24, 32, false, 0xFF0000, 0xFF00, 0xFF}, 10, 20, 30, 0, {30, 20, 10, 0xEE}},
      {"565 white", rgb565(false), 255, 255, 255, 0, {0xFF, 0xFF, 0xEE, 0xEE}},
      {"565 grey", rgb565(false), 128, 128, 128, 0, {0x10, 0x84, 0xEE, 0xEE}},
      {"565 grey MSB first", rgb565(true), 128, 128, 128, 0, {0x84, 0x10, 0xEE, 0xEE}},
      {"565 red MSB first", rgb565(true), 255, 0, 0, 0, {0xF8, 0x00, 0xEE, 0xEE}},
      {"332", {8, 8, 32, false, 0xE0, 0x1C, 0x03}, 255, 0, 255, 0, {0xE3, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convertOne(c.v, c.r, c.g, c.b, c.a), c.want) << c.name;
  }
}

TEST(Pixfmt, FastPathMatchesThePixelRule) {
  // Random frames, same size and stretched, against Pixel() split into bytes LSB first.
  uint32_t seed = 12345;
  // The fixed seed makes a failure repeatable. The byte is taken from bits 16 to 23 because the
  // low bits of such a generator repeat after short periods.
  auto next = [&seed] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 16); };
  std::vector<uint8_t> src(37 * 11 * 4);
  for (auto& b : src) b = next();
  const Image img{src.data(), 37, 11, 37 * 4};
  for (const Visual& v : {rgb24(), argb32()}) {
    ASSERT_TRUE(v.Fast());
    // The same size, an enlargement and a reduction, so both the unscaled and the scaled mapping
    // are compared.
    for (auto [w, h] : {std::pair{37, 11}, std::pair{80, 23}, std::pair{5, 3}}) {
      std::vector<uint8_t> dst(v.Stride(w) * size_t(h));
      ASSERT_FALSE(v.Convert(dst, img, w, h, 0, h));
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          // The nearest source pixel by integer division, which stays in range: for a height of
          // 23, row 22 maps to 22 * 11 / 23 = 10, the last source row.
          const uint8_t* p = &src[(size_t(y * 11 / h) * 37 + size_t(x * 37 / w)) * 4];
          const uint32_t want = v.Pixel(p[0], p[1], p[2]);
          const uint8_t* got = &dst[size_t(y) * v.Stride(w) + size_t(x) * 4];
          // The bytes are joined explicitly, so the check does not depend on the host's byte
          // order. The top byte is cast first because shifting it as an int could overflow.
          ASSERT_EQ(uint32_t(got[0] | got[1] << 8 | got[2] << 16 | uint32_t(got[3]) << 24), want)
              << int(v.Depth) << " " << w << "x" << h << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Pixfmt, AlphaIsNeverRead) {
  for (uint8_t a : {0, 1, 128, 255}) {
    EXPECT_EQ(convertOne(argb32(), 1, 2, 3, a), (std::vector<uint8_t>{3, 2, 1, 255}));
    EXPECT_EQ(convertOne(rgb565(false), 255, 255, 255, a),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xEE, 0xEE}));
  }
}

TEST(Pixfmt, ScalesNearestNeighbour) {
  // A 2x2 source into 4x3: columns repeat pairwise, rows 0, 0, 1 (y * 2 / 3).
  const uint8_t src[] = {40, 0, 0, 0, 80, 0, 0, 0, 120, 0, 0, 0, 160, 0, 0, 0};
  Visual v = rgb24();
  std::vector<uint8_t> dst(v.Stride(4) * 3);
  ASSERT_FALSE(v.Convert(dst, {src, 2, 2, 8}, 4, 3, 0, 3));
  const uint8_t want[3][4] = {{40, 40, 80, 80}, {40, 40, 80, 80}, {120, 120, 160, 160}};
  for (int y = 0; y < 3; y++) {
    // Byte 2 of each four-byte pixel is red, the one channel that is not zero in the source.
    for (int x = 0; x < 4; x++) EXPECT_EQ(dst[size_t(y) * 16 + size_t(x) * 4 + 2], want[y][x]);
  }
  // The general path maps the same way.
  Visual g = rgb565(false);
  std::vector<uint8_t> dst16(g.Stride(4) * 3);
  ASSERT_FALSE(g.Convert(dst16, {src, 2, 2, 8}, 4, 3, 0, 3));
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) {
      // Four 16-bit pixels make a row of 8 bytes, with no padding to skip.
      const size_t i = size_t(y) * 8 + size_t(x) * 2;
      EXPECT_EQ(uint32_t(dst16[i] | dst16[i + 1] << 8), g.Pixel(want[y][x], 0, 0)) << x << "," << y;
    }
  }
}

TEST(Pixfmt, ConvertsOnlyTheRowRangeAndHonoursTheSourceStride) {
  // Source rows padded to 12 bytes; only row 1 of three is converted.
  std::vector<uint8_t> src(12 * 3, 0);
  for (int y = 0; y < 3; y++) src[size_t(y) * 12] = uint8_t(10 + y);
  Visual v = rgb24();
  std::vector<uint8_t> dst(v.Stride(1) * 3, 0xEE);
  // The row range excludes its end, so 1 to 2 converts row 1 alone. The destination stands for the
  // whole frame: the row goes to its own offset, 4, not to the start of the buffer, and the rows
  // around it keep their fill.
  ASSERT_FALSE(v.Convert(dst, {src.data(), 1, 3, 12}, 1, 3, 1, 2));
  EXPECT_EQ(dst,
            (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 11, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(Pixfmt, Errors) {
  const uint8_t px[4] = {};
  const Image one{px, 1, 1, 4};
  std::vector<uint8_t> dst(64);
  Visual bad = rgb24();
  bad.BitsPerPixel = 4;
  EXPECT_TRUE(Is(bad.Convert(dst, one, 1, 1, 0, 1), ErrFormat));
  EXPECT_EQ(Error(ErrFormat).Text(), "pixfmt: unsupported pixel format");
  Visual v = rgb24();
  // Two rows of two 32-bit pixels need 16 bytes, so 15 is too few. The other cases have room
  // enough but a row range that is negative, past the height or reversed, or a width of zero; they
  // share the same error. The zero width fails even though its row range is empty.
  struct Case {
    size_t dstLen;
    int32_t width, height, y0, y1;
  } tooSmall[] = {
      {15, 2, 2, 0, 2}, {64, 2, 2, -1, 1}, {64, 2, 2, 0, 3}, {64, 2, 2, 2, 1}, {64, 0, 2, 0, 0}};
  for (const Case& c : tooSmall) {
    std::vector<uint8_t> d(c.dstLen);
    Error err = v.Convert(d, one, c.width, c.height, c.y0, c.y1);
    EXPECT_TRUE(Is(err, ErrDestination)) << c.dstLen << " " << c.y0 << ".." << c.y1;
    EXPECT_EQ(err.Text(), "pixfmt: destination too small");
  }
  EXPECT_TRUE(Is(v.Convert(dst, {nullptr, 1, 1, 4}, 1, 1, 0, 1), ErrSource));
  EXPECT_TRUE(Is(v.Convert(dst, {px, 0, 1, 4}, 1, 1, 0, 1), ErrSource));
  // Two pixels need 8 bytes per row, more than the stride of 4.
  EXPECT_TRUE(Is(v.Convert(dst, {px, 2, 1, 4}, 1, 1, 0, 1), ErrSource));
  // An empty row range succeeds before the source is judged, so even a null image of size zero is
  // accepted.
  EXPECT_FALSE(v.Convert(dst, {nullptr, 0, 0, 0}, 1, 1, 1, 1));  // no rows to convert
}

}  // namespace
}  // namespace tessel::native::pixfmt
