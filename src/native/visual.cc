// Pixel values and the conversion of RGBA frames into a visual's pixel format.
#include "native/visual.h"

#include <cstring>
#include <vector>

namespace tessel::native::pixfmt {

// Turns rows of an RGBA frame into the byte layout that a visual's masks, depth and byte order
// describe. Channel scales one 8-bit value into a mask, and both Pixel and Convert's lookup tables
// are built on it, so a single colour and a converted frame agree. Convert checks its arguments
// before writing, then takes the word swap, the scaled byte swap or the table path, depending on
// Fast and the widths. No state is kept between calls, so a frame can be converted in separate row
// bands.
uint32_t Channel(uint32_t mask, uint8_t value) {
  if (mask == 0) return 0;
  uint32_t low = mask & (~mask + 1);
  return low * (((mask / low) * value + 127) / 255);
}

size_t Visual::Stride(int32_t width) const {
  if (width <= 0) return 0;
  uint64_t pad = ScanlinePad == 0 ? 32 : ScanlinePad;
  uint64_t bits = uint64_t(width) * BitsPerPixel;
  // Rounds up to whole pad units: 3 pixels at 24 bits are 72 bits, which a 32-bit pad makes 96
  // bits, or 12 bytes.
  return size_t(pad * ((bits + pad - 1) / pad) / 8);
}

bool Visual::Fast() const {
  return BitsPerPixel == 32 && !MSBFirst && Red == 0xFF0000 && Green == 0xFF00 && Bl == 0xFF;
}

uint32_t Visual::Opaque() const {
  return Depth == 32 ? ~(Red | Green | Bl) : 0;
}

uint32_t Visual::Pixel(uint8_t r, uint8_t g, uint8_t b) const {
  return Channel(Red, r) | Channel(Green, g) | Channel(Bl, b) | Opaque();
}

namespace {
// Source index for each destination index: identity, or nearest neighbour when sizes differ.
void sampleMap(std::vector<int32_t>& map, int32_t dstLen, int32_t srcLen) {
  map.resize(size_t(dstLen));
  for (int32_t i = 0; i < dstLen; i++) {
    // The 64-bit product cannot overflow, and since i is below dstLen the result stays below
    // srcLen: 2 source columns over 4 give 0, 0, 1, 1.
    map[size_t(i)] = srcLen == dstLen ? i : int32_t(int64_t(i) * srcLen / dstLen);
  }
}
}  // namespace

Error Visual::Convert(std::span<uint8_t> dst, const Image& src, int32_t width, int32_t height,
                      int32_t y0, int32_t y1) const {
  if (BitsPerPixel != 8 && BitsPerPixel != 16 && BitsPerPixel != 24 && BitsPerPixel != 32) {
    return ErrFormat;
  }
  if (width <= 0 || height <= 0) return ErrDestination;
  const size_t stride = Stride(width);
  // The buffer must hold the full height even for a short band, because rows are written at y *
  // stride from its start.
  if (dst.size() < size_t(height) * stride || y0 < 0 || y1 > height || y1 < y0) {
    return ErrDestination;
  }
  if (y0 == y1) return {};
  if (src.Pix == nullptr || src.Width <= 0 || src.Height <= 0 ||
      src.Stride < int64_t(src.Width) * 4) {
    return ErrSource;
  }
  const bool sameWidth = src.Width == width;
  std::vector<int32_t> cols;
  if (!sameWidth) sampleMap(cols, width, src.Width);
  const bool fast = Fast();
  const uint8_t top = uint8_t(Opaque() >> 24);
  const size_t bytes = BitsPerPixel / 8;
  // The general path looks each channel's share of the pixel value up instead of dividing.
  std::vector<uint32_t> lut;
  if (!fast) {
    lut.resize(3 * 256);
    for (uint32_t c = 0; c < 256; c++) {
      lut[c] = Channel(Red, uint8_t(c));
      lut[256 + c] = Channel(Green, uint8_t(c));
      // Opaque goes into one table only, which is enough for the final OR to carry it into the
      // pixel.
      lut[512 + c] = Channel(Bl, uint8_t(c)) | Opaque();
    }
  }
  for (int32_t y = y0; y < y1; y++) {
    int32_t sy = src.Height == height ? y : int32_t(int64_t(y) * src.Height / height);
    const uint8_t* row = src.Pix + size_t(sy) * size_t(src.Stride);
    uint8_t* out = dst.data() + size_t(y) * stride;
    if (fast && sameWidth) {
      // Whole words: R, G, B, A in memory becomes B, G, R, top; the compiler vectorises this.
      const uint32_t topWord = uint32_t(top) << 24;
      for (int32_t x = 0; x < width; x++, row += 4, out += 4) {
        uint32_t v;
        std::memcpy(&v, row, 4);
        v = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) | topWord;
        std::memcpy(out, &v, 4);
      }
      continue;
    }
    if (fast) {
      for (int32_t x = 0; x < width; x++, out += 4) {
        const uint8_t* p = row + size_t(cols[size_t(x)]) * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = top;
      }
      continue;
    }
    for (int32_t x = 0; x < width; x++, out += bytes) {
      const uint8_t* p = row + size_t(sameWidth ? x : cols[size_t(x)]) * 4;
      const uint32_t v = lut[p[0]] | lut[256 + p[1]] | lut[512 + p[2]];
      for (size_t i = 0; i < bytes; i++) {
        // For 16 bits, i = 0 takes the high byte with a shift of 8 when MSBFirst, else the low
        // byte.
        out[i] = uint8_t(v >> (MSBFirst ? 8 * (bytes - 1 - i) : 8 * i));
      }
    }
  }
  return {};
}

}  // namespace tessel::native::pixfmt
