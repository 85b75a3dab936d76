// Curve flattening by evaluation at evenly spaced parameters.
#include "renderer/detail/curves.h"

#include <cmath>

#include "renderer/basics.h"

namespace tessel::renderer {
namespace {

double distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Takes one step per 4 units of scaled length: 100 units at scale 1 give 25 steps and 26 points. A
// short curve still gets 4 steps, so the divisor in Vertex is never zero.
void CurveFlattener::start(double length) {
  int steps = BoundedCount(length * 0.25 * scale_, 1024);
  if (steps < 4) steps = 4;
  step_ = 0;
  count_ = steps + 1;
}

void CurveFlattener::Init3(double x1, double y1, double cx, double cy, double x2, double y2) {
  order_ = 3;
  px_[0] = x1, py_[0] = y1, px_[1] = cx, py_[1] = cy, px_[2] = x2, py_[2] = y2;
  // The control polygon is never shorter than the curve, so its length is a cheap upper estimate.
  start(distance(x1, y1, cx, cy) + distance(cx, cy, x2, y2));
}

void CurveFlattener::Init4(double x1, double y1, double c1x, double c1y, double c2x, double c2y,
                           double x2, double y2) {
  order_ = 4;
  px_[0] = x1, py_[0] = y1, px_[1] = c1x, py_[1] = c1y;
  px_[2] = c2x, py_[2] = c2y, px_[3] = x2, py_[3] = y2;
  start(distance(x1, y1, c1x, c1y) + distance(c1x, c1y, c2x, c2y) + distance(c2x, c2y, x2, y2));
}

uint32_t CurveFlattener::Vertex(double* x, double* y) {
  if (step_ >= count_) return PathCmdStop;
  const int i = step_++;
  const int last = order_ - 1;
  // The end points are copied, not evaluated, so the curve meets its neighbours without rounding
  // gaps.
  if (i == 0 || i == count_ - 1) {
    const int p = i == 0 ? 0 : last;
    *x = px_[p];
    *y = py_[p];
    return i == 0 ? PathCmdMoveTo : PathCmdLineTo;
  }
  // With 25 steps, point 5 has t = 0.2 and u = 0.8, and the quadratic weights are 0.64, 0.32 and
  // 0.04. The weights sum to 1, apart from rounding.
  const double t = static_cast<double>(i) / (count_ - 1), u = 1 - t;
  if (order_ == 3) {
    const double a = u * u, b = 2 * u * t, c = t * t;
    *x = a * px_[0] + b * px_[1] + c * px_[2];
    *y = a * py_[0] + b * py_[1] + c * py_[2];
  } else {
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    *x = a * px_[0] + b * px_[1] + c * px_[2] + d * px_[3];
    *y = a * py_[0] + b * py_[1] + c * py_[2] + d * py_[3];
  }
  return PathCmdLineTo;
}

}  // namespace tessel::renderer
