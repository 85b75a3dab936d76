// Paths and strokes: the path's end-of-polygon rule, point merging, the stroke generator's
// contours and vertex order, caps, joins and the miter limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "renderer/detail/conv.h"
#include "renderer/detail/math_stroke.h"
#include "renderer/detail/path.h"
#include "renderer/detail/vcgen_stroke.h"

namespace tessel::renderer {
namespace {

// One vertex as the converter chain returned it. cmd keeps the raw command with its flags, so
// comparing it also checks how a contour ends.
struct Out {
  double x, y;
  uint32_t cmd;
};

// Feeds points through path, curve flattening and stroke generator, and collects the outline until
// the stop command. width is the full line width: 2 puts the outline 1 away from the line. The
// result is empty when the stroke yields no vertices.
std::vector<Out> strokeOf(const std::vector<PointD>& points, bool close, double width,
                          LineCap cap = CapRound, LineJoin join = JoinRound) {
  PathStorage path;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0) {
      path.MoveTo(points[i].X, points[i].Y);
    } else {
      path.LineTo(points[i].X, points[i].Y);
    }
  }
  if (close) path.ClosePolygon();
  ConvCurve<PathStorage> curve(path);
  VCGenStroke gen;
  gen.Width(width);
  gen.LineCap(cap);
  gen.LineJoin(join);
  ConvAdaptorVCGen<ConvCurve<PathStorage>, VCGenStroke> stroke(curve, gen);
  stroke.Rewind(0);
  std::vector<Out> out;
  double x = 0, y = 0;
  // x and y are reused between calls, so the 0, 0 expected beside an end-of-polygon command means
  // the stroke has to overwrite them rather than leave the previous vertex in place.
  for (uint32_t cmd = stroke.Vertex(&x, &y); !IsStop(cmd); cmd = stroke.Vertex(&x, &y)) {
    out.push_back({x, y, cmd});
    // Ends the loop should the stop command not arrive, so a runaway generator fails a size check
    // instead of hanging the test.
    if (out.size() > 100000) break;
  }
  return out;
}

// Commands must match exactly, coordinates to 1e-12.
void expectNear(const std::vector<Out>& got, const std::vector<Out>& want) {
  // The size check comes first because the loop indexes want by got's length. ASSERT returns from
  // this helper only, so the calling test carries on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].cmd, want[i].cmd) << i;
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
  }
}

// Both the sine and cosine of 45°: the offset of an arc's middle point on a quarter circle of
// radius 1.
constexpr double kR = std::numbers::sqrt2 / 2;

TEST(Path, EndPolyIsStoredOnlyAfterAVertex) {
  PathStorage path;
  path.ClosePolygon();
  EXPECT_EQ(path.TotalVertices(), 0u);
  path.MoveTo(1, 2);
  path.LineTo(3, 4);
  path.ClosePolygon();
  // The second close follows an end-of-polygon command, not a vertex, and adds nothing: move, line
  // and one close make the 3 entries.
  path.ClosePolygon();
  ASSERT_EQ(path.TotalVertices(), 3u);
  EXPECT_EQ(path.LastCommand(), PathCmdEndPoly | PathFlagsClose);
  path.RemoveAll();
  path.ClosePolygon();
  EXPECT_EQ(path.TotalVertices(), 0u);
  double x, y;
  // x and y are still uninitialised here, so only the returned command may be looked at.
  EXPECT_EQ(path.Vertex(&x, &y), PathCmdStop);
}

TEST(Path, CurvesAreFlattenedIntoLinesAlongThem) {
  PathStorage path;
  path.MoveTo(0, 0);
  path.Curve3(50, 100, 100, 0);
  // The cubic starts where the quadratic ended, at (100, 0), and covers x from 100 to 200.
  path.Curve4(120, -50, 180, 50, 200, 0);
  path.LineTo(200, 30);
  ConvCurve<PathStorage> curve(path);
  curve.Rewind(0);
  std::vector<Out> out;
  double x = 0, y = 0;
  for (uint32_t cmd = curve.Vertex(&x, &y); !IsStop(cmd); cmd = curve.Vertex(&x, &y)) {
    out.push_back({x, y, cmd});
  }
  ASSERT_GT(out.size(), 10u);
  EXPECT_EQ(out.front().cmd, PathCmdMoveTo);
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].cmd, PathCmdLineTo) << i;
  EXPECT_EQ(out.back().x, 200);
  EXPECT_EQ(out.back().y, 30);
  // The quadratic passes through its end point and its peak of half the control height.
  bool end1 = false, end2 = false;
  double peak = 0;
  for (const Out& o : out) {
    // Exact comparison: each curve has to emit its given end point itself, not a value computed
    // close to it.
    end1 |= o.x == 100 && o.y == 0;
    end2 |= o.x == 200 && o.y == 0;
    // Restricting x to 100 keeps the cubic's vertices out of the peak. The quadratic's height is
    // 2t(1 − t) · 100, which is 50 at t = 0.5; the tolerance allows for no flattened vertex
    // falling exactly there.
    if (o.x <= 100) peak = std::max(peak, o.y);
  }
  EXPECT_TRUE(end1);
  EXPECT_TRUE(end2);
  EXPECT_NEAR(peak, 50, 0.5);
  // Lines pass through unchanged.
  PathStorage lines;
  lines.MoveTo(1, 2);
  lines.LineTo(3, 4);
  lines.ClosePolygon();
  ConvCurve<PathStorage> pass(lines);
  pass.Rewind(0);
  EXPECT_EQ(pass.Vertex(&x, &y), PathCmdMoveTo);
  EXPECT_EQ(pass.Vertex(&x, &y), PathCmdLineTo);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(pass.Vertex(&x, &y), PathCmdEndPoly | PathFlagsClose);
  EXPECT_EQ(pass.Vertex(&x, &y), PathCmdStop);
}

// With half-width 1 each cap's half turn is split into four steps of 45°. The outline starts
// beside the first point at (0, 1), rounds the start cap to (0, -1), runs along y = -1, rounds the
// end cap and stops at (10, 1); the edge back to the start has no vertex of its own.
TEST(Stroke, RoundCappedLineOutlineVertices) {
  const std::vector<Out> want = {
      {0, 1, PathCmdMoveTo},
      {-kR, kR, PathCmdLineTo},
      {-1, 0, PathCmdLineTo},
      {-kR, -kR, PathCmdLineTo},
      {0, -1, PathCmdLineTo},
      {10, -1, PathCmdLineTo},
      {10 + kR, -kR, PathCmdLineTo},
      {11, 0, PathCmdLineTo},
      {10 + kR, kR, PathCmdLineTo},
      {10, 1, PathCmdLineTo},
      {0, 0, 0x68},
  };
  expectNear(strokeOf({{0, 0}, {10, 0}}, false, 2), want);
}

// Both caps have two vertices per end. Butt ends lie at the end points, x = 0 and 10; square ones
// are pushed out by the half-width, to -1 and 11.
TEST(Stroke, ButtAndSquareCaps) {
  expectNear(strokeOf({{0, 0}, {10, 0}}, false, 2, CapButt), {{0, 1, PathCmdMoveTo},
                                                              {0, -1, PathCmdLineTo},
                                                              {10, -1, PathCmdLineTo},
                                                              {10, 1, PathCmdLineTo},
                                                              {0, 0, 0x68}});
  expectNear(strokeOf({{0, 0}, {10, 0}}, false, 2, CapSquare), {{-1, 1, PathCmdMoveTo},
                                                                {-1, -1, PathCmdLineTo},
                                                                {11, -1, PathCmdLineTo},
                                                                {11, 1, PathCmdLineTo},
                                                                {0, 0, 0x68}});
}

// The order is start cap, forward side, end cap, return side: (0, 1) and (0, -1), the outer corner
// (11, -1), then (11, 10) and (9, 10), and the inner corner (9, 1) on the way back.
TEST(Stroke, MiteredRightAngleOpenPolyline) {
  // The outer corner gets the miter point √2·w from the corner, the inner one its inner miter.
  expectNear(strokeOf({{0, 0}, {10, 0}, {10, 10}}, false, 2, CapButt, JoinMiter),
             {{0, 1, PathCmdMoveTo},
              {0, -1, PathCmdLineTo},
              {11, -1, PathCmdLineTo},
              {11, 10, PathCmdLineTo},
              {9, 10, PathCmdLineTo},
              {9, 1, PathCmdLineTo},
              {0, 0, 0x68}});
}

// With half-width 1 the outer ring spans -1 to 11 and the inner one 1 to 9. The inner ring begins
// at the last point's corner, (1, 9), and the two rings end with different commands, 0x58 and
// 0x68.
TEST(Stroke, ClosedSquareGivesTwoContours) {
  // Outer ring first with its miter corners, then the inner ring backwards.
  expectNear(strokeOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 2, CapRound, JoinMiter),
             {{-1, -1, PathCmdMoveTo},
              {11, -1, PathCmdLineTo},
              {11, 11, PathCmdLineTo},
              {-1, 11, PathCmdLineTo},
              {0, 0, 0x58},
              {1, 9, PathCmdMoveTo},
              {9, 9, PathCmdLineTo},
              {9, 1, PathCmdLineTo},
              {1, 1, PathCmdLineTo},
              {0, 0, 0x68}});
  // With round joins each contour still closes the same way.
  const auto round = strokeOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 2);
  int ends = 0;
  for (const Out& o : round) ends += IsEndPoly(o.cmd);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(round.back().cmd, 0x68u);
}

TEST(Stroke, CoincidentPointsAreMerged) {
  const auto plain = strokeOf({{0, 0}, {5, 0}, {10, 3}}, false, 2);
  // Without this, two empty outlines would compare equal below and prove nothing.
  EXPECT_FALSE(plain.empty());
  for (const auto& pts : std::vector<std::vector<PointD>>{
           {{0, 0}, {5, 0}, {5, 0}, {10, 3}},
           {{0, 0}, {0, 0}, {5, 0}, {5, 1e-15}, {10, 3}, {10, 3}},
       }) {
    const auto merged = strokeOf(pts, false, 2);
    ASSERT_EQ(merged.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      // Coordinates get a tolerance because either of (5, 0) and (5, 1e-15) may be the point that
      // survives the merge.
      EXPECT_EQ(merged[i].cmd, plain[i].cmd);
      EXPECT_NEAR(merged[i].x, plain[i].x, 1e-12);
      EXPECT_NEAR(merged[i].y, plain[i].y, 1e-12);
    }
  }
  // One distinct point strokes to nothing; a closed contour of two points is stroked open.
  EXPECT_TRUE(strokeOf({{3, 3}, {3, 3}}, false, 2).empty());
  EXPECT_TRUE(strokeOf({{3, 3}}, false, 2).empty());
  const auto two = strokeOf({{0, 0}, {10, 0}}, true, 2);
  EXPECT_EQ(two.back().cmd, 0x68u);
  // The last command alone cannot tell the cases apart, since a closed stroke's inner ring also
  // ends with 0x68; the equal vertex count does.
  EXPECT_EQ(two.size(), strokeOf({{0, 0}, {10, 0}}, false, 2).size());
}

// Distance from (x, y) to the segment a–b, by projecting onto its line and clamping to its ends.
// For (11, 0) and the segment (0, 0)–(10, 0), t is 1.1, clamped to 1, giving distance 1. a and b
// must differ, as the squared length is the divisor.
double segmentDistance(double x, double y, PointD a, PointD b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  double t = ((x - a.X) * dx + (y - a.Y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (a.X + t * dx), y - (a.Y + t * dy));
}

// Every outline vertex lies half a width from the polyline, and round caps and joins get
// more arc points the wider the line.
TEST(Stroke, OutlineVerticesLieHalfAWidthFromThePolyline) {
  const std::vector<PointD> line = {{0, 0}, {100, 0}, {100, 100}, {30, 60}};
  std::size_t previous = 0;
  for (double width : {2.0, 7.0, 40.0}) {
    // The default round caps and joins matter here: an outer miter point or a square cap's corner
    // would lie farther than half a width away.
    const auto out = strokeOf(line, false, width);
    for (const Out& o : out) {
      // The end-of-polygon entry carries 0, 0 instead of an outline point; that is on the polyline
      // and would measure as distance 0.
      if (IsEndPoly(o.cmd)) continue;
      double d = 1e300;
      for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        d = std::min(d, segmentDistance(o.x, o.y, line[i], line[i + 1]));
      }
      EXPECT_NEAR(d, width / 2, 1e-9) << width << ": " << o.x << "," << o.y;
    }
    EXPECT_GT(out.size(), previous) << width;
    previous = out.size();
  }
}

// One corner at q, between the segments p–q and q–r, with the vertices CalcJoin should produce for
// it.
struct JoinCase {
  const char* name;
  LineJoin join;
  InnerJoin inner;
  PointD p, q, r;
  double w;                  // signed half-width
  std::vector<PointD> want;  // empty: checked separately
};

TEST(Stroke, JoinsAtACorner) {
  // A positive w offsets the first segment towards negative y, so a turn to (10, 10) tests the
  // outer join and a turn to (10, -10) the inner one. In the short inner cases the offset lines
  // meet at (-1, -2), about 2.83 from the corner but the segments are only 1 long, so the two
  // offset ends (1, -2) and (-1, 0) are expected instead; the jag puts the corner itself between
  // them.
  const std::vector<JoinCase> cases = {
      {"miter 90", JoinMiter, InnerMiter, {0, 0}, {10, 0}, {10, 10}, 1, {{11, -1}}},
      {"miter-revert 90", JoinMiterRevert, InnerMiter, {0, 0}, {10, 0}, {10, 10}, 1, {{11, -1}}},
      {"bevel 90", JoinBevel, InnerMiter, {0, 0}, {10, 0}, {10, 10}, 1, {{10, -1}, {11, 0}}},
      {"round 90", JoinRound, InnerMiter, {0, 0}, {10, 0}, {10, 10}, 1, {}},
      {"inner miter", JoinRound, InnerMiter, {0, 0}, {10, 0}, {10, -10}, 1, {{9, -1}}},
      {"inner miter over its limit",
       JoinRound,
       InnerMiter,
       {0, 0},
       {1, 0},
       {1, -1},
       2,
       {{1, -2}, {-1, 0}}},
      {"inner bevel", JoinRound, InnerBevel, {0, 0}, {1, 0}, {1, -1}, 2, {{1, -2}, {-1, 0}}},
      {"inner jag", JoinRound, InnerJag, {0, 0}, {1, 0}, {1, -1}, 2, {{1, -2}, {1, 0}, {-1, 0}}},
      {"inner jag, long segments", JoinRound, InnerJag, {0, 0}, {10, 0}, {10, -10}, 1, {{9, -1}}},
      {"straight on", JoinMiter, InnerMiter, {0, 0}, {5, 0}, {10, 0}, 1, {{5, -1}}},
      {"straight on, round", JoinRound, InnerMiter, {0, 0}, {5, 0}, {10, 0}, 1, {{5, -1}}},
  };
  for (const JoinCase& jc : cases) {
    // A new object for each case, so no join setting carries over to the next.
    MathStroke s;
    s.Width(jc.w);
    s.Join(jc.join);
    s.Inner(jc.inner);
    std::vector<PointD> out;
    const VertexDist v0{jc.p.X, jc.p.Y, 0}, v1{jc.q.X, jc.q.Y, 0}, v2{jc.r.X, jc.r.Y, 0};
    // The segment lengths go in as arguments; the distance fields of the three vertices stay 0.
    s.CalcJoin(out, v0, v1, v2, std::hypot(jc.q.X - jc.p.X, jc.q.Y - jc.p.Y),
               std::hypot(jc.r.X - jc.q.X, jc.r.Y - jc.q.Y));
    // The values checked in this branch are fixed to a corner at (10, 0) with w = 1, so another
    // case with an empty want needs the same geometry.
    if (jc.want.empty()) {
      // A round join: from Q + d1 to Q + d2 along the circle.
      ASSERT_GE(out.size(), 3u) << jc.name;
      EXPECT_NEAR(out.front().X, 10, 1e-12);
      EXPECT_NEAR(out.front().Y, -1, 1e-12);
      EXPECT_NEAR(out.back().X, 11, 1e-12);
      EXPECT_NEAR(out.back().Y, 0, 1e-12);
      for (const PointD& p : out) EXPECT_NEAR(std::hypot(p.X - 10, p.Y), 1, 1e-12) << jc.name;
      continue;
    }
    ASSERT_EQ(out.size(), jc.want.size()) << jc.name;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i].X, jc.want[i].X, 1e-12) << jc.name << " " << i;
      EXPECT_NEAR(out[i].Y, jc.want[i].Y, 1e-12) << jc.name << " " << i;
    }
  }
}

// Segments meeting at 10°: the miter would reach w / sin 5° ≈ 11.5 w, beyond the limit of 4,
// so the point is cut off square to the bisector at 4 half-widths from the corner.
TEST(Stroke, SharpMiterIsCutAtTheLimit) {
  const double a = 10 * std::numbers::pi / 180;
  // r lies 10 from q, in the direction back to p turned by 10°, so both segment lengths passed to
  // CalcJoin are 10.
  const VertexDist p{0, 0, 0}, q{10, 0, 0}, r{10 - 10 * std::cos(a), 10 * std::sin(a), 0};
  for (double w : {1.0, 3.0}) {
    MathStroke s;
    s.Width(w);
    s.Join(JoinMiter);
    std::vector<PointD> out;
    s.CalcJoin(out, p, q, r, 10, 10);
    ASSERT_EQ(out.size(), 2u);
    // The bisector of the outer side points away from both segments.
    const double bx = std::cos(a / 2 + std::numbers::pi), by = -std::sin(a / 2 + std::numbers::pi);
    const double len = std::hypot(bx, by);
    for (const PointD& o : out) {
      const double along = ((o.X - q.X) * bx + (o.Y - q.Y) * by) / len;
      // The sign is dropped, so only the distance along the bisector counts: 4 for w = 1 and 12
      // for w = 3.
      EXPECT_NEAR(std::fabs(along), 4 * w, 1e-9) << w;
    }
    // Symmetric about the bisector.
    const double side0 = ((out[0].X - q.X) * by - (out[0].Y - q.Y) * bx) / len;
    const double side1 = ((out[1].X - q.X) * by - (out[1].Y - q.Y) * bx) / len;
    // The signed offsets across the bisector are equal and opposite, which puts the cut's middle
    // on it.
    EXPECT_NEAR(side0, -side1, 1e-9);
    // Revert and round variants fall back to the bevel ends and an arc.
    s.Join(JoinMiterRevert);
    // out still holds the two points of the previous join. Expecting 2 again means CalcJoin
    // replaces the contents rather than appending.
    s.CalcJoin(out, p, q, r, 10, 10);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(std::hypot(out[0].X - q.X, out[0].Y - q.Y), w, 1e-12);
    s.Join(JoinMiterRound);
    s.CalcJoin(out, p, q, r, 10, 10);
    EXPECT_GT(out.size(), 2u);
    for (const PointD& o : out) EXPECT_NEAR(std::hypot(o.X - q.X, o.Y - q.Y), w, 1e-9);
  }
}

// Only the amount of output is checked, not the coordinates, which need not be finite for such
// widths.
TEST(Stroke, HugeOrInvalidWidthsGiveBoundedOutput) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (double w : {1e300, -1e300, kNaN, std::numeric_limits<double>::infinity(), 1e12}) {
    const auto out = strokeOf({{0, 0}, {10, 0}, {10, 10}, {0, 5}}, false, w);
    // The open line of four points has two caps and two inner points joined on both sides: 2 + 2 ·
    // 2 = 6 arcs, each allowed kMaxArcPoints plus a few extra vertices.
    EXPECT_LT(out.size(), 6u * (kMaxArcPoints + 4)) << w;
  }
}

}  // namespace
}  // namespace tessel::renderer
