// The stroke geometry: the points of caps and joins around a polyline's vertices.
#pragma once

#include <vector>

#include "renderer/basics.h"

namespace tessel::renderer {

enum LineCap : int { CapButt = 0, CapSquare = 1, CapRound = 2 };
enum LineJoin : int {
  JoinMiter = 0,
  JoinMiterRevert = 1,
  JoinRound = 2,
  JoinBevel = 3,
  JoinMiterRound = 4,
};
enum InnerJoin : int { InnerBevel = 0, InnerMiter = 1, InnerJag = 2, InnerRound = 3 };

// A vertex of a stroked polyline: its point and the length of the segment to the next one.
struct VertexDist {
  double X = 0;
  double Y = 0;
  double Dist = 0;
};

// Round caps and joins never produce more points than this. Half-widths up to about 26,000
// pixels need fewer; wider ones (hostile input only) get a coarser arc instead of an unbounded
// number of points.
inline constexpr int kMaxArcPoints = 512;

class MathStroke {
 public:
  // w is the signed half-width.
  void Width(double w);
  double Width() const { return width_; }
  void MiterLimit(double m) { miterLimit_ = m; }
  void InnerMiterLimit(double m) { innerMiterLimit_ = m; }
  void ApproximationScale(double k) { approxScale_ = k; }
  void Cap(LineCap c) { lineCap_ = c; }
  void Join(LineJoin j) { lineJoin_ = j; }
  void Inner(InnerJoin j) { innerJoin_ = j; }
  LineCap Cap() const { return lineCap_; }
  LineJoin Join() const { return lineJoin_; }
  double WidthEps() const { return widthEps_; }

  // The cap at v0 pointing away from v1, len being |v0 v1|.
  void CalcCap(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
               double len) const;
  // The join at v1 between v0 and v2, len1 = |v0 v1| and len2 = |v1 v2|.
  void CalcJoin(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
                const VertexDist& v2, double len1, double len2) const;

 private:
  void calcArc(std::vector<PointD>& out, double x, double y, double dx1, double dy1, double dx2,
               double dy2) const;
  void calcMiter(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
                 const VertexDist& v2, double dx1, double dy1, double dx2, double dy2, LineJoin lj,
                 double mlimit, double dbevel) const;

  double width_ = 0.5;
  double widthAbs_ = 0.5;
  double widthEps_ = 0.5 / 1024.0;
  int widthSign_ = 1;
  double miterLimit_ = 4;
  double innerMiterLimit_ = 1.01;
  double approxScale_ = 1;
  LineCap lineCap_ = CapButt;
  LineJoin lineJoin_ = JoinMiter;
  InnerJoin innerJoin_ = InnerMiter;
};

// Where the lines a–b and c–d meet; false when they are parallel.
bool CalcIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                      double dy, double* x, double* y);

}  // namespace tessel::renderer
