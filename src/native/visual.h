// The X server's pixel format of a visual, and the conversion of RGBA frames into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/error.h"

namespace tessel::native {

// An RGBA frame as the painter makes it: rows top to bottom, bytes R, G, B, A per pixel,
// not premultiplied. The view does not own the pixels; they are read only during a call.
struct Image {
  const uint8_t* Pix = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // bytes from one row to the next, at least Width * 4
};

namespace pixfmt {

inline constexpr Sentinel ErrFormat{"pixfmt: unsupported pixel format"};
inline constexpr Sentinel ErrDestination{"pixfmt: destination too small"};
inline constexpr Sentinel ErrSource{"pixfmt: invalid source image"};

// One channel value c (0..255) scaled into mask m, rounded to the mask's width.
uint32_t Channel(uint32_t mask, uint8_t value);

struct Visual {
  uint8_t Depth = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t ScanlinePad = 0;  // bits; 0 reads as 32
  bool MSBFirst = false;    // the server's image byte order
  uint32_t Red = 0;
  uint32_t Green = 0;
  uint32_t Bl = 0;

  // Bytes per row of a width-pixel image, padded to ScanlinePad.
  size_t Stride(int32_t width) const;
  // 32 bits per pixel, least significant byte first, masks 0xFF0000, 0xFF00, 0xFF.
  bool Fast() const;
  // The bits that stand for alpha, all set (depth 32 only; else 0).
  uint32_t Opaque() const;
  // One pixel value of the colour.
  uint32_t Pixel(uint8_t r, uint8_t g, uint8_t b) const;
  // Converts rows [y0, y1) of a height-row, width-pixel destination (Stride(width) bytes a row)
  // from src, scaled nearest-neighbour when sizes differ. Alpha is never read.
  Error Convert(std::span<uint8_t> dst, const Image& src, int32_t width, int32_t height, int32_t y0,
                int32_t y1) const;
};

}  // namespace pixfmt
}  // namespace tessel::native
