// Flattening of quadratic and cubic curves into line points.
#pragma once

#include <cstdint>

namespace tessel::renderer {

// A curve of up to four control points, evaluated at evenly spaced parameters. The step count
// follows the control polygon's length and the approximation scale, between 4 and 1024.
class CurveFlattener {
 public:
  void Reset() { step_ = count_ = 0; }
  void Init3(double x1, double y1, double cx, double cy, double x2, double y2);
  void Init4(double x1, double y1, double c1x, double c1y, double c2x, double c2y, double x2,
             double y2);
  void ApproximationScale(double s) { scale_ = s; }
  double ApproximationScale() const { return scale_; }
  // The points in order: the start as a move-to, the rest as line-tos, then stop.
  uint32_t Vertex(double* x, double* y);

 private:
  void start(double length);

  double px_[4] = {}, py_[4] = {};
  int order_ = 0;  // 3 or 4 control points
  int step_ = 0;
  int count_ = 0;  // points to give: steps + 1, 0 when idle
  double scale_ = 1;
};

}  // namespace tessel::renderer
