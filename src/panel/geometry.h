// Sizes, points and rectangles of the panel kit, in pixels.
#pragma once

#include <cstdint>

namespace orrinpanel {

// A frame or panel size in pixels.
struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const EditorSize&) const = default;
};

struct Point {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const Point&) const = default;
};

// Min inclusive, Max exclusive.
struct Rect {
  Point Min;
  Point Max;
  bool Empty() const { return Min.X >= Max.X || Min.Y >= Max.Y; }
  bool operator==(const Rect&) const = default;
};

inline Rect Intersect(Rect a, Rect b) {
  Rect r{{a.Min.X > b.Min.X ? a.Min.X : b.Min.X, a.Min.Y > b.Min.Y ? a.Min.Y : b.Min.Y},
         {a.Max.X < b.Max.X ? a.Max.X : b.Max.X, a.Max.Y < b.Max.Y ? a.Max.Y : b.Max.Y}};
  if (r.Empty()) return {};
  return r;
}

}  // namespace orrinpanel
