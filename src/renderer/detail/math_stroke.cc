// Caps, joins, miters and arcs of the stroker. The order of every floating-point operation
// is part of the output: the outline's vertices decide the pixels.
#include "renderer/detail/math_stroke.h"

#include <cmath>
#include <numbers>

namespace tessel::renderer {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kIntersectionEpsilon = 1.0e-30;

double calcDistance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// The sign tells on which side of the line through the first two points (x, y) lies; 0 means on
// it. For the line (0, 0) to (10, 0), the point (10, 5) gives −50 and (10, −5) gives 50.
double crossProduct(double x1, double y1, double x2, double y2, double x, double y) {
  return (x - x2) * (y2 - y1) - (y - y2) * (x2 - x1);
}

void add(std::vector<PointD>& out, double x, double y) {
  out.push_back({x, y});
}

}  // namespace

// Meets the infinite lines a–b and c–d, so the point may lie beyond either segment. For (0,
// 0)–(10, 0) and (4, −5)–(4, 5), r is 40 / 100 and x is 4. For nearly parallel lines it returns
// false and leaves x and y as they were.
bool CalcIntersection(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                      double dy, double* x, double* y) {
  const double num = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
  const double den = (dy - cy) * (bx - ax) - (dx - cx) * (by - ay);
  if (std::fabs(den) < kIntersectionEpsilon) return false;
  const double r = num / den;
  *x = ax + r * (bx - ax);
  *y = ay + r * (by - ay);
  return true;
}

// width_ is the distance from the path to the outline. Its sign is kept apart because it decides
// the direction of arcs and which side of a corner counts as inner.
void MathStroke::Width(double w) {
  width_ = w;
  if (width_ < 0) {
    widthAbs_ = -width_;
    widthSign_ = -1;
  } else {
    widthAbs_ = width_;
    widthSign_ = 1;
  }
  widthEps_ = width_ / 1024.0;
}

void MathStroke::calcArc(std::vector<PointD>& out, double x, double y, double dx1, double dy1,
                         double dx2, double dy2) const {
  // The arc points are multiplied by the signed width_, so the angles are taken from offsets
  // multiplied by the same sign; for a negative width the two cancel out.
  double a1 = std::atan2(dy1 * widthSign_, dx1 * widthSign_);
  double a2 = std::atan2(dy2 * widthSign_, dx2 * widthSign_);
  // The largest angle step whose chord stays within about 0.125 / approxScale_ of the arc. Width 5
  // at scale 1 gives about 0.443 radians.
  double da = std::acos(widthAbs_ / (widthAbs_ + 0.125 / approxScale_)) * 2;
  add(out, x + dx1, y + dy1);
  if (widthSign_ > 0) {
    // The sweep must run forwards: from 3 to −3 radians, the end becomes about 3.283 and the sweep
    // 0.283.
    if (a1 > a2) a2 += 2 * kPi;
    const int n = BoundedCount((a2 - a1) / da, kMaxArcPoints);
    // The step is evened out over n + 1 parts, so the last inner point falls one step short of the
    // end point, which is added exactly.
    da = (a2 - a1) / (n + 1);
    a1 += da;
    for (int i = 0; i < n; ++i) {
      add(out, x + std::cos(a1) * width_, y + std::sin(a1) * width_);
      a1 += da;
    }
  } else {
    if (a1 < a2) a2 -= 2 * kPi;
    const int n = BoundedCount((a1 - a2) / da, kMaxArcPoints);
    da = (a1 - a2) / (n + 1);
    a1 -= da;
    for (int i = 0; i < n; ++i) {
      add(out, x + std::cos(a1) * width_, y + std::sin(a1) * width_);
      a1 -= da;
    }
  }
  add(out, x + dx2, y + dy2);
}

void MathStroke::calcMiter(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
                           const VertexDist& v2, double dx1, double dy1, double dx2, double dy2,
                           LineJoin lj, double mlimit, double dbevel) const {
  double xi = v1.X, yi = v1.Y;
  double di = 1;
  // The limit is given in widths and compared with the distance from the corner to the miter's
  // tip.
  const double lim = widthAbs_ * mlimit;
  bool limitExceeded = true;
  bool intersectionFailed = true;
  if (CalcIntersection(v0.X + dx1, v0.Y - dy1, v1.X + dx1, v1.Y - dy1, v1.X + dx2, v1.Y - dy2,
                       v2.X + dx2, v2.Y - dy2, &xi, &yi)) {
    di = calcDistance(v1.X, v1.Y, xi, yi);
    if (di <= lim) {
      add(out, xi, yi);
      limitExceeded = false;
    }
    intersectionFailed = false;
  } else {
    // Collinear segments: the offset point is the miter when the path goes straight on.
    const double x2 = v1.X + dx1, y2 = v1.Y - dy1;
    // Equal signs mean the offset point lies on the same side of both segments, so the path goes
    // on; different signs mean it doubles back, and the join type below decides the shape.
    if ((crossProduct(v0.X, v0.Y, v1.X, v1.Y, x2, y2) < 0.0) ==
        (crossProduct(v1.X, v1.Y, v2.X, v2.Y, x2, y2) < 0.0)) {
      add(out, v1.X + dx1, v1.Y - dy1);
      limitExceeded = false;
    }
  }
  if (!limitExceeded) return;
  switch (lj) {
    case JoinMiterRevert:
      add(out, v1.X + dx1, v1.Y - dy1);
      add(out, v1.X + dx2, v1.Y - dy2);
      break;
    case JoinMiterRound:
      calcArc(out, v1.X, v1.Y, dx1, -dy1, dx2, -dy2);
      break;
    default:
      if (intersectionFailed) {
        // For a path that doubles back, both offset points are pushed mlimit widths beyond the
        // corner. With a path arriving at (10, 0) along x, width 5 and limit 4, they are (30, −5)
        // and (30, 5).
        mlimit *= widthSign_;
        add(out, v1.X + dx1 + dy1 * mlimit, v1.Y - dy1 + dx1 * mlimit);
        add(out, v1.X + dx2 - dy2 * mlimit, v1.Y - dy2 - dx2 * mlimit);
      } else {
        const double x1 = v1.X + dx1, y1 = v1.Y - dy1;
        const double x2 = v1.X + dx2, y2 = v1.Y - dy2;
        // Cuts the miter off at the limit by moving both bevel points the same fraction towards
        // the tip. With limit 20, bevel distance 2 and tip distance 38, that is 18 / 36, or
        // halfway.
        di = (lim - dbevel) / (di - dbevel);
        add(out, x1 + (xi - x1) * di, y1 + (yi - y1) * di);
        add(out, x2 + (xi - x2) * di, y2 + (yi - y2) * di);
      }
      break;
  }
}

// Builds the cap at v0 of the segment towards v1; swapping the two caps the other end. len is
// their distance and must not be zero.
void MathStroke::CalcCap(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
                         double len) const {
  out.clear();
  // dx1 comes from the y difference and dy1 from the x difference, so (dx1, −dy1) is perpendicular
  // to the segment. From (0, 0) to (10, 0) at width 5, a butt cap's points are (0, 5) and (0, −5).
  double dx1 = (v1.Y - v0.Y) / len;
  double dy1 = (v1.X - v0.X) / len;
  dx1 *= width_;
  dy1 *= width_;
  if (lineCap_ != CapRound) {
    double dx2 = 0, dy2 = 0;
    if (lineCap_ == CapSquare) {
      // A square cap moves both points back by one width, away from v1; a butt cap leaves this
      // shift at zero.
      dx2 = dy1 * widthSign_;
      dy2 = dx1 * widthSign_;
    }
    add(out, v0.X - dx1 - dx2, v0.Y + dy1 - dy2);
    add(out, v0.X + dx1 - dx2, v0.Y - dy1 - dy2);
    return;
  }
  double da = std::acos(widthAbs_ / (widthAbs_ + 0.125 / approxScale_)) * 2;
  // For width 5 at scale 1, π / 0.443 gives 7 inner points, and the half circle is then split into
  // 8 equal steps.
  const int n = BoundedCount(kPi / da, kMaxArcPoints);
  da = kPi / (n + 1);
  add(out, v0.X - dx1, v0.Y + dy1);
  if (widthSign_ > 0) {
    double a1 = std::atan2(dy1, -dx1);
    a1 += da;
    for (int i = 0; i < n; ++i) {
      add(out, v0.X + std::cos(a1) * width_, v0.Y + std::sin(a1) * width_);
      a1 += da;
    }
  } else {
    double a1 = std::atan2(-dy1, dx1);
    a1 -= da;
    for (int i = 0; i < n; ++i) {
      add(out, v0.X + std::cos(a1) * width_, v0.Y + std::sin(a1) * width_);
      a1 -= da;
    }
  }
  add(out, v0.X + dx1, v0.Y - dy1);
}

// Emits the points of one side of the outline at v1. Both lengths are divisors, so coincident
// vertices must have been removed beforehand.
void MathStroke::CalcJoin(std::vector<PointD>& out, const VertexDist& v0, const VertexDist& v1,
                          const VertexDist& v2, double len1, double len2) const {
  const double dx1 = width_ * (v1.Y - v0.Y) / len1;
  const double dy1 = width_ * (v1.X - v0.X) / len1;
  const double dx2 = width_ * (v2.Y - v1.Y) / len2;
  const double dy2 = width_ * (v2.X - v1.X) / len2;
  out.clear();
  double cp = crossProduct(v0.X, v0.Y, v1.X, v1.Y, v2.X, v2.Y);
  // With a positive width, the path (0, 0), (10, 0), (10, 10) gives −100, the outer side; turning
  // to (10, −10) gives 100, the inner side. A straight path gives 0 and is handled as outer.
  if (cp != 0 && (cp > 0) == (width_ > 0)) {
    // The inner side of the corner.
    double limit = (len1 < len2 ? len1 : len2) / widthAbs_;
    if (limit < innerMiterLimit_) limit = innerMiterLimit_;
    switch (innerJoin_) {
      default:  // InnerBevel
        add(out, v1.X + dx1, v1.Y - dy1);
        add(out, v1.X + dx2, v1.Y - dy2);
        break;
      case InnerMiter:
        calcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, JoinMiterRevert, limit, 0);
        break;
      case InnerJag:
      case InnerRound:
        // cp is reused for the squared distance between the two offset points. The inner miter is
        // tried only if that gap is shorter than both segments.
        cp = (dx1 - dx2) * (dx1 - dx2) + (dy1 - dy2) * (dy1 - dy2);
        if (cp < len1 * len1 && cp < len2 * len2) {
          calcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, JoinMiterRevert, limit, 0);
        } else if (innerJoin_ == InnerJag) {
          add(out, v1.X + dx1, v1.Y - dy1);
          add(out, v1.X, v1.Y);
          add(out, v1.X + dx2, v1.Y - dy2);
        } else {
          add(out, v1.X + dx1, v1.Y - dy1);
          add(out, v1.X, v1.Y);
          // The arc runs from the second offset back to the first, with the corner itself added
          // before and after it.
          calcArc(out, v1.X, v1.Y, dx2, -dy2, dx1, -dy1);
          add(out, v1.X, v1.Y);
          add(out, v1.X + dx2, v1.Y - dy2);
        }
        break;
    }
    return;
  }
  // The outer side.
  const double dx = (dx1 + dx2) / 2;
  const double dy = (dy1 + dy2) / 2;
  // The distance from the corner to the middle of the bevel: the full width on a straight path,
  // about 3.54 for a right angle at width 5.
  const double dbevel = std::sqrt(dx * dx + dy * dy);
  if (lineJoin_ == JoinRound || lineJoin_ == JoinBevel) {
    // So flat a corner needs no arc or bevel: the offset lines' meeting point is enough.
    if (approxScale_ * (widthAbs_ - dbevel) < widthEps_) {
      double xi = 0, yi = 0;
      if (CalcIntersection(v0.X + dx1, v0.Y - dy1, v1.X + dx1, v1.Y - dy1, v1.X + dx2, v1.Y - dy2,
                           v2.X + dx2, v2.Y - dy2, &xi, &yi)) {
        add(out, xi, yi);
      } else {
        // The offset lines are parallel and have no single meeting point, so the first segment's
        // offset point is used.
        add(out, v1.X + dx1, v1.Y - dy1);
      }
      return;
    }
  }
  switch (lineJoin_) {
    case JoinMiter:
    case JoinMiterRevert:
    case JoinMiterRound:
      calcMiter(out, v0, v1, v2, dx1, dy1, dx2, dy2, lineJoin_, miterLimit_, dbevel);
      break;
    case JoinRound:
      calcArc(out, v1.X, v1.Y, dx1, -dy1, dx2, -dy2);
      break;
    default:  // JoinBevel
      add(out, v1.X + dx1, v1.Y - dy1);
      add(out, v1.X + dx2, v1.Y - dy2);
      break;
  }
}

}  // namespace tessel::renderer
