// The vertex-source converters: the affine transform, the curve flattener and the adaptor
// that runs a vertex generator (the stroker) over each contour of its source.
#pragma once

#include <cstdint>

#include "renderer/basics.h"
#include "renderer/detail/curves.h"
#include "renderer/detail/path.h"

namespace tessel::renderer {

// Transforms the coordinates of vertex commands and passes the others unchanged.
template <class Source>
class ConvTransform {
 public:
  // Only pointers are kept, so the source and the transform must outlive the converter.
  ConvTransform(Source& source, const TransAffine& transform)
      : source_(&source), transform_(&transform) {}
  void Rewind(unsigned id) { source_->Rewind(id); }
  uint32_t Vertex(double* x, double* y) {
    const uint32_t cmd = source_->Vertex(x, y);
    if (IsVertex(cmd)) transform_->Transform(x, y);
    return cmd;
  }

 private:
  Source* source_;
  const TransAffine* transform_;
};

// Replaces curve commands by line-tos along the curve; everything else passes through.
template <class Source>
class ConvCurve {
 public:
  explicit ConvCurve(Source& source) : source_(&source) {}
  // The scale is read when a curve is started, so a change affects the next curve and not one
  // already being emitted.
  void ApproximationScale(double s) {
    curve3_.ApproximationScale(s);
    curve4_.ApproximationScale(s);
  }
  void Rewind(unsigned id) {
    source_->Rewind(id);
    lastX_ = lastY_ = 0;
    curve3_.Reset();
    curve4_.Reset();
  }
  uint32_t Vertex(double* x, double* y) {
    // A curve in progress is drained before the source is read again. At most one flattener is
    // active, and an idle one answers stop without touching x and y.
    if (!IsStop(curve3_.Vertex(x, y)) || !IsStop(curve4_.Vertex(x, y))) {
      lastX_ = *x;
      lastY_ = *y;
      return PathCmdLineTo;
    }
    uint32_t cmd = source_->Vertex(x, y);
    double ex = 0, ey = 0, c2x = 0, c2y = 0;
    switch (cmd & PathCmdMask) {
      case PathCmdCurve3:
        // The vertex just read was the control point; the source's next vertex is the end point. A
        // cubic takes three vertices in the same way: two controls, then the end.
        source_->Vertex(&ex, &ey);
        curve3_.Init3(lastX_, lastY_, *x, *y, ex, ey);
        curve3_.Vertex(x, y);  // the start point: already emitted
        curve3_.Vertex(x, y);
        cmd = PathCmdLineTo;
        break;
      case PathCmdCurve4:
        source_->Vertex(&c2x, &c2y);
        source_->Vertex(&ex, &ey);
        curve4_.Init4(lastX_, lastY_, *x, *y, c2x, c2y, ex, ey);
        // Here too the first call repeats the current point and is thrown away. A flattener holds
        // at least 5 points, so the second call yields a real one.
        curve4_.Vertex(x, y);
        curve4_.Vertex(x, y);
        cmd = PathCmdLineTo;
        break;
      default:
        break;
    }
    // The last emitted point is where the next curve starts, so it is tracked for plain vertices
    // too; commands without a vertex leave it alone.
    if (IsVertex(cmd)) {
      lastX_ = *x;
      lastY_ = *y;
    }
    return cmd;
  }

 private:
  Source* source_;
  double lastX_ = 0, lastY_ = 0;
  CurveFlattener curve3_, curve4_;
};

// Feeds its source to the generator one contour at a time and yields the generator's output.
template <class Source, class Generator>
class ConvAdaptorVCGen {
 public:
  ConvAdaptorVCGen(Source& source, Generator& generator)
      : source_(&source), generator_(&generator) {}

  void Rewind(unsigned id) {
    source_->Rewind(id);
    // The generator needs no reset here, because accumulation empties it before each contour.
    status_ = statusInitial;
  }

  uint32_t Vertex(double* x, double* y) {
    for (;;) {
      switch (status_) {
        case statusInitial:
          lastCmd_ = source_->Vertex(&startX_, &startY_);
          status_ = statusAccumulate;
          [[fallthrough]];
        // Collects one contour, reading ahead to find its end. For move a, line b, move c, line d,
        // stop, the first pass feeds a and b and keeps c; the second feeds c and d and records the
        // stop.
        case statusAccumulate: {
          if (IsStop(lastCmd_)) return PathCmdStop;
          generator_->RemoveAll();
          generator_->AddVertex(startX_, startY_, PathCmdMoveTo);
          for (;;) {
            const uint32_t cmd = source_->Vertex(x, y);
            if (IsVertex(cmd)) {
              lastCmd_ = cmd;
              if (IsMoveTo(cmd)) {
                // This move-to belongs to the next contour, so it is saved for the next pass
                // instead of being fed to the generator now.
                startX_ = *x;
                startY_ = *y;
                break;
              }
              generator_->AddVertex(*x, *y, cmd);
            } else if (IsStop(cmd)) {
              // Remembered so that, once this contour's output is used up, the next pass ends
              // instead of reading the source past its stop.
              lastCmd_ = PathCmdStop;
              break;
            } else if (IsEndPoly(cmd)) {
              // The end-poly goes to the generator as well. The saved start is unchanged, so
              // drawing that continues without a move-to begins again from this contour's start.
              generator_->AddVertex(*x, *y, cmd);
              break;
            }
          }
          generator_->Rewind(0);
          status_ = statusGenerate;
          break;
        }
        case statusGenerate: {
          const uint32_t cmd = generator_->Vertex(x, y);
          // The generator's stop ends only the current contour's output; the loop goes on to the
          // next contour, and the caller sees stop only when the source is exhausted.
          if (!IsStop(cmd)) return cmd;
          status_ = statusAccumulate;
          break;
        }
      }
    }
  }

 private:
  enum Status { statusInitial, statusAccumulate, statusGenerate };
  Source* source_;
  Generator* generator_;
  Status status_ = statusInitial;
  uint32_t lastCmd_ = PathCmdStop;
  double startX_ = 0, startY_ = 0;
};

}  // namespace tessel::renderer
