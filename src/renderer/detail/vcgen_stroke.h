// The stroke generator: turns one contour into the outline of a band around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/detail/math_stroke.h"

namespace tessel::renderer {

// Points closer than this are one point.
inline constexpr double kVertexDistEpsilon = 1e-14;

// A polyline whose vertices carry the distance to the next one, merging coincident points.
class VertexDistSequence {
 public:
  void Add(const VertexDist& v);
  void ModifyLast(const VertexDist& v) { v_.back() = v; }
  void Close(bool closed);
  void RemoveAll() { v_.clear(); }
  void RemoveLast() { v_.pop_back(); }
  std::size_t Size() const { return v_.size(); }
  bool Empty() const { return v_.empty(); }
  VertexDist& operator[](std::size_t i) { return v_[i]; }
  const VertexDist& operator[](std::size_t i) const { return v_[i]; }
  // Neighbours, wrapping around the ends.
  const VertexDist& Prev(std::size_t i) const { return v_[(i + v_.size() - 1) % v_.size()]; }
  const VertexDist& Curr(std::size_t i) const { return v_[i]; }
  const VertexDist& Next(std::size_t i) const { return v_[(i + 1) % v_.size()]; }

 private:
  // Stores on a the distance to b; false when they are one point.
  static bool measure(VertexDist& a, const VertexDist& b);
  std::vector<VertexDist> v_;
};

class VCGenStroke {
 public:
  VCGenStroke() = default;

  MathStroke& Stroker() { return stroker_; }
  const MathStroke& Stroker() const { return stroker_; }
  void Width(double w) { stroker_.Width(w / 2); }  // w is the full width
  void LineCap(renderer::LineCap c) { stroker_.Cap(c); }
  void LineJoin(renderer::LineJoin j) { stroker_.Join(j); }
  void InnerJoin(renderer::InnerJoin j) { stroker_.Inner(j); }
  void MiterLimit(double m) { stroker_.MiterLimit(m); }
  void ApproximationScale(double k) { stroker_.ApproximationScale(k); }

  // The vertex-generator operations.
  void RemoveAll();
  void AddVertex(double x, double y, uint32_t cmd);
  void Rewind(unsigned id);
  uint32_t Vertex(double* x, double* y);

 private:
  enum Status {
    statusInitial,
    statusReady,
    statusCap1,
    statusCap2,
    statusOutline1,
    statusCloseFirst,
    statusOutline2,
    statusOutVertices,
    statusEndPoly1,
    statusEndPoly2,
    statusStop,
  };

  MathStroke stroker_;
  VertexDistSequence srcVertices_;
  std::vector<PointD> outVertices_;
  bool closed_ = false;
  Status status_ = statusInitial;
  Status prevStatus_ = statusInitial;
  std::size_t srcVertex_ = 0;
  std::size_t outVertex_ = 0;
};

}  // namespace tessel::renderer
