// The stroke generator's contour state machine and the vertex-distance sequence.
#include "renderer/detail/vcgen_stroke.h"

#include <cmath>

#include "renderer/basics.h"

namespace tessel::renderer {

bool VertexDistSequence::measure(VertexDist& a, const VertexDist& b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  a.Dist = std::sqrt(dx * dx + dy * dy);
  return a.Dist > kVertexDistEpsilon;
}

// Measures the previous pair, not the new point, so the newest vertex stays unmeasured until the
// next Add or Close. Of two coincident points the later is dropped here.
void VertexDistSequence::Add(const VertexDist& v) {
  if (v_.size() > 1 && !measure(v_[v_.size() - 2], v_[v_.size() - 1])) v_.pop_back();
  v_.push_back(v);
}

// Settles the tail that Add leaves unmeasured. Here the last point wins: it replaces its
// coincident predecessor, which is then measured against the one before. A closed sequence also
// loses tail vertices that lie on the first point, and its last Dist becomes the length of the
// closing edge.
void VertexDistSequence::Close(bool closed) {
  while (v_.size() > 1) {
    if (measure(v_[v_.size() - 2], v_[v_.size() - 1])) break;
    const VertexDist last = v_.back();
    v_.pop_back();
    v_.back() = last;
  }
  if (closed) {
    while (v_.size() > 1) {
      if (measure(v_.back(), v_.front())) break;
      v_.pop_back();
    }
  }
}

void VCGenStroke::RemoveAll() {
  srcVertices_.RemoveAll();
  closed_ = false;
  status_ = statusInitial;
}

void VCGenStroke::AddVertex(double x, double y, uint32_t cmd) {
  // Any new command forces the next Rewind to run Close again on the changed vertices.
  status_ = statusInitial;
  if (IsMoveTo(cmd)) {
    if (srcVertices_.Empty()) {
      srcVertices_.Add({x, y, 0});
    } else {
      srcVertices_.ModifyLast({x, y, 0});
    }
  } else if (IsVertex(cmd)) {
    srcVertices_.Add({x, y, 0});
  } else {
    closed_ = CloseFlag(cmd) != 0;
  }
}

void VCGenStroke::Rewind(unsigned) {
  if (status_ == statusInitial) {
    srcVertices_.Close(closed_);
    // A closed contour left with fewer than three distinct points is stroked as an open line with
    // caps.
    if (srcVertices_.Size() < 3) closed_ = false;
  }
  status_ = statusReady;
  srcVertex_ = 0;
  outVertex_ = 0;
}

uint32_t VCGenStroke::Vertex(double* x, double* y) {
  // LineTo is the default for each call. A state that starts a contour changes it to MoveTo, and
  // the loop carries that to the first point emitted.
  uint32_t cmd = PathCmdLineTo;
  while (!IsStop(cmd)) {
    switch (status_) {
      case statusInitial:
        Rewind(0);
        [[fallthrough]];
      case statusReady:
        if (srcVertices_.Size() < 2u + (closed_ ? 1u : 0u)) {
          cmd = PathCmdStop;
          break;
        }
        status_ = closed_ ? statusOutline1 : statusCap1;
        cmd = PathCmdMoveTo;
        srcVertex_ = 0;
        outVertex_ = 0;
        break;
      case statusCap1:
        stroker_.CalcCap(outVertices_, srcVertices_[0], srcVertices_[1], srcVertices_[0].Dist);
        srcVertex_ = 1;
        prevStatus_ = statusOutline1;
        status_ = statusOutVertices;
        outVertex_ = 0;
        break;
      case statusCap2: {
        const std::size_t n = srcVertices_.Size();
        // The cap looks backwards from the last vertex, so its length is the Dist of vertex n - 2.
        stroker_.CalcCap(outVertices_, srcVertices_[n - 1], srcVertices_[n - 2],
                         srcVertices_[n - 2].Dist);
        prevStatus_ = statusOutline2;
        status_ = statusOutVertices;
        outVertex_ = 0;
        break;
      }
      // Walks forward along one side. Four open points give cap 0, joins 1 and 2, cap 3, then
      // joins 2 and 1 on the way back. A closed contour joins all its vertices and ends the first
      // polygon before the second begins.
      case statusOutline1:
        if (closed_) {
          if (srcVertex_ >= srcVertices_.Size()) {
            prevStatus_ = statusCloseFirst;
            status_ = statusEndPoly1;
            break;
          }
        } else if (srcVertex_ >= srcVertices_.Size() - 1) {
          status_ = statusCap2;
          break;
        }
        stroker_.CalcJoin(outVertices_, srcVertices_.Prev(srcVertex_),
                          srcVertices_.Curr(srcVertex_), srcVertices_.Next(srcVertex_),
                          srcVertices_.Prev(srcVertex_).Dist, srcVertices_.Curr(srcVertex_).Dist);
        ++srcVertex_;
        prevStatus_ = status_;
        status_ = statusOutVertices;
        outVertex_ = 0;
        break;
      case statusCloseFirst:
        status_ = statusOutline2;
        cmd = PathCmdMoveTo;
        [[fallthrough]];
      case statusOutline2:
        if (srcVertex_ <= (closed_ ? 0u : 1u)) {
          status_ = statusEndPoly2;
          prevStatus_ = statusStop;
          break;
        }
        --srcVertex_;
        // Going back, Next and Prev swap roles, and so do the two lengths, since Dist belongs to
        // the edge towards Next.
        stroker_.CalcJoin(outVertices_, srcVertices_.Next(srcVertex_),
                          srcVertices_.Curr(srcVertex_), srcVertices_.Prev(srcVertex_),
                          srcVertices_.Curr(srcVertex_).Dist, srcVertices_.Prev(srcVertex_).Dist);
        prevStatus_ = status_;
        status_ = statusOutVertices;
        outVertex_ = 0;
        break;
      case statusOutVertices:
        if (outVertex_ >= outVertices_.size()) {
          // Once the buffered points are used up, control returns to the state saved in
          // prevStatus_, without leaving the loop.
          status_ = prevStatus_;
        } else {
          const PointD& p = outVertices_[outVertex_++];
          *x = p.X;
          *y = p.Y;
          return cmd;
        }
        break;
      case statusEndPoly1:
        status_ = prevStatus_;
        *x = *y = 0;
        return PathCmdEndPoly | PathFlagsClose | PathFlagsCCW;
      case statusEndPoly2:
        status_ = prevStatus_;
        *x = *y = 0;
        return PathCmdEndPoly | PathFlagsClose | PathFlagsCW;
      case statusStop:
        cmd = PathCmdStop;
        break;
    }
  }
  return cmd;
}

}  // namespace tessel::renderer
