// The path store and the affine transform's scale.
#include "renderer/detail/path.h"

#include <cmath>

namespace tessel::renderer {

void PathStorage::Curve3(double cx, double cy, double x, double y) {
  vertices_.push_back({cx, cy, PathCmdCurve3});
  vertices_.push_back({x, y, PathCmdCurve3});
}

void PathStorage::Curve4(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  vertices_.push_back({c1x, c1y, PathCmdCurve4});
  vertices_.push_back({c2x, c2y, PathCmdCurve4});
  vertices_.push_back({x, y, PathCmdCurve4});
}

void PathStorage::EndPoly(uint32_t flags) {
  // A second call in a row adds nothing, because the last command is then no longer a vertex.
  if (!vertices_.empty() && IsVertex(vertices_.back().Cmd)) {
    vertices_.push_back({0, 0, PathCmdEndPoly | flags});
  }
}

uint32_t PathStorage::Vertex(double* x, double* y) {
  // At the end x and y stay untouched and the position does not move, so further calls also return
  // the stop command.
  if (iterator_ >= vertices_.size()) return PathCmdStop;
  const VertexD& v = vertices_[iterator_++];
  *x = v.X;
  *y = v.Y;
  return v.Cmd;
}

double TransAffine::Scale() const {
  double x = 1, y = 1, x0 = 0, y0 = 0;
  Transform(&x, &y);
  // Subtracting the image of the origin removes the translation: SX = SY = 2 gives √8 / √2 = 2.
  Transform(&x0, &y0);
  const double dx = x - x0, dy = y - y0;
  return std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
}

}  // namespace tessel::renderer
