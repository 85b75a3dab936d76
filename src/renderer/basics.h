// Path command encoding, the 8-bit colour and the float-to-subpixel conversion.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tessel::renderer {

// One command byte: the low four bits are the command, the high bits its flags.
inline constexpr uint32_t PathCmdStop = 0;
inline constexpr uint32_t PathCmdMoveTo = 1;
inline constexpr uint32_t PathCmdLineTo = 2;
inline constexpr uint32_t PathCmdCurve3 = 3;
inline constexpr uint32_t PathCmdCurve4 = 4;
inline constexpr uint32_t PathCmdEndPoly = 8;
inline constexpr uint32_t PathCmdMask = 0x0F;

inline constexpr uint32_t PathFlagsNone = 0;
inline constexpr uint32_t PathFlagsCCW = 0x10;
inline constexpr uint32_t PathFlagsCW = 0x20;
inline constexpr uint32_t PathFlagsClose = 0x40;
inline constexpr uint32_t PathFlagsMask = 0xF0;

constexpr bool IsVertex(uint32_t c) {
  const uint32_t low = c & PathCmdMask;
  return low >= PathCmdMoveTo && low < PathCmdEndPoly;
}
constexpr bool IsMoveTo(uint32_t c) {
  return (c & PathCmdMask) == PathCmdMoveTo;
}
constexpr bool IsStop(uint32_t c) {
  return c == PathCmdStop;
}
constexpr bool IsEndPoly(uint32_t c) {
  return (c & PathCmdMask) == PathCmdEndPoly;
}
constexpr bool IsCurve(uint32_t c) {
  const uint32_t low = c & PathCmdMask;
  return low == PathCmdCurve3 || low == PathCmdCurve4;
}
constexpr uint32_t CloseFlag(uint32_t c) {
  return c & PathFlagsClose;
}

// A colour of four unsigned 8-bit channels, not premultiplied; A 255 is opaque.
struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
using RGBA8 = Color;
// A colour is stored as the four bytes of a pixel, in this order.
static_assert(sizeof(Color) == 4);
static_assert(offsetof(Color, R) == 0 && offsetof(Color, G) == 1 && offsetof(Color, B) == 2 &&
              offsetof(Color, A) == 3);

struct PointD {
  double X = 0;
  double Y = 0;
};

// Subpixel fixed point: 8 fractional bits.
inline constexpr int kSubpixelShift = 8;
inline constexpr int kSubpixelScale = 1 << kSubpixelShift;
inline constexpr int kSubpixelMask = kSubpixelScale - 1;
// Subpixel coordinates are held to this range; anything beyond is clamped to it.
inline constexpr int64_t kSubpixelLimit = 0x7FFFFFFF;

// v × 256 to the nearest integer, halves away from zero, clamped to the subpixel range.
// NaN has no position; it lands on 0 so that hostile input cannot reach undefined conversions.
inline int32_t Upscale(double v) {
  const double t = std::round(v * kSubpixelScale);
  if (!(t == t)) return 0;
  if (t >= static_cast<double>(kSubpixelLimit)) return static_cast<int32_t>(kSubpixelLimit);
  if (t <= -static_cast<double>(kSubpixelLimit)) return static_cast<int32_t>(-kSubpixelLimit);
  return static_cast<int32_t>(t);
}

// A count taken from a floating-point quotient: its integer part, 0 for NaN or negatives,
// and at most limit, so that hostile widths or scales cannot ask for unbounded work.
inline int BoundedCount(double v, int limit) {
  if (!(v >= 0)) return 0;
  if (v >= static_cast<double>(limit)) return limit;
  return static_cast<int>(v);
}

}  // namespace tessel::renderer
