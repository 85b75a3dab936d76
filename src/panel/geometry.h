// Sizes, points and rectangles of the panel kit, in pixels: the native layer's own types.
#pragma once

#include <algorithm>
#include <cstdint>

#include "native/native.h"

namespace tessel::panel {

using Point = tessel::native::Point;
// Min inclusive, Max exclusive.
using Rect = tessel::native::Rect;

inline bool Empty(const Rect& r) {
  return r.Min.X >= r.Max.X || r.Min.Y >= r.Max.Y;
}

// The common part of a and b; an empty rectangle at the origin when they do not meet.
inline Rect Intersect(const Rect& a, const Rect& b) {
  const Rect r{{std::max(a.Min.X, b.Min.X), std::max(a.Min.Y, b.Min.Y)},
               {std::min(a.Max.X, b.Max.X), std::min(a.Max.Y, b.Max.Y)}};
  return Empty(r) ? Rect{} : r;
}

}  // namespace tessel::panel
