// The path store (a list of commands with coordinates) and the affine transform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/basics.h"

namespace tessel::renderer {

struct VertexD {
  double X = 0;
  double Y = 0;
  uint32_t Cmd = PathCmdStop;
};

// The vertex list with its read position. The list keeps its capacity when emptied, so a
// reused path allocates nothing once it has held its largest contour.
class PathStorage {
 public:
  void MoveTo(double x, double y) { vertices_.push_back({x, y, PathCmdMoveTo}); }
  void LineTo(double x, double y) { vertices_.push_back({x, y, PathCmdLineTo}); }
  // A quadratic curve from the last point through the control point to (x, y).
  void Curve3(double cx, double cy, double x, double y);
  // A cubic curve from the last point through two control points to (x, y).
  void Curve4(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // Appends an end-of-polygon command with flags, only after a vertex.
  void EndPoly(uint32_t flags = PathFlagsClose);
  void ClosePolygon() { EndPoly(PathFlagsClose); }
  void RemoveAll() {
    vertices_.clear();
    iterator_ = 0;
  }

  void Rewind(unsigned id) { iterator_ = id; }
  uint32_t Vertex(double* x, double* y);

  std::size_t TotalVertices() const { return vertices_.size(); }
  uint32_t LastCommand() const { return vertices_.empty() ? PathCmdStop : vertices_.back().Cmd; }
  const std::vector<VertexD>& Vertices() const { return vertices_; }

 private:
  std::vector<VertexD> vertices_;
  std::size_t iterator_ = 0;
};

// x' = SX·x + SHX·y + TX, y' = SHY·x + SY·y + TY.
struct TransAffine {
  double SX = 1, SHY = 0, SHX = 0, SY = 1, TX = 0, TY = 0;

  void Transform(double* x, double* y) const {
    const double tmp = *x;
    *x = tmp * SX + *y * SHX + TX;
    *y = tmp * SHY + *y * SY + TY;
  }
  // The length of T(1, 1) − T(0, 0) over √2: 1 for the identity.
  double Scale() const;
  bool IsIdentity() const {
    return SX == 1 && SHY == 0 && SHX == 0 && SY == 1 && TX == 0 && TY == 0;
  }
};

}  // namespace tessel::renderer
