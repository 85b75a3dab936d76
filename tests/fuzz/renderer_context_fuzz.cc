// Fuzz target: bytes decoded into drawing calls on a small context — paths, fills, strokes,
// rectangles, colours, widths, caps, joins, fill rules, transforms, clip boxes, master alpha
// and gamma — with coordinates and widths that include NaN, ±Inf, ±1e300 and raw doubles.
// Nothing may crash, hang, or write outside the buffer, and the buffer keeps its size. Paths
// and draw calls per input are bounded so that one input's time stays bounded too: a draw
// costs in proportion to its vertices times the arc points of its joins.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "renderer/context.h"

namespace {

using namespace tessel::renderer;

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  double number() {
    static constexpr double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        1e300,
        -1e300,
        3e9,
        -3e9,
        8388607.9,
        -8388608.5,
        0,
        -0.0,
        0.5,
        1e-300,
        16384.0,
    };
    const uint8_t kind = byte();
    switch (kind % 4) {
      case 0:
        return kSpecial[byte() % (sizeof kSpecial / sizeof kSpecial[0])];
      case 1: {
        double v = 0;
        uint8_t raw[8];
        for (uint8_t& b : raw) b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
      }
      default: {
        // Mostly ordinary coordinates around the buffer, in quarter pixels.
        const int16_t q = static_cast<int16_t>(byte() | (byte() << 8));
        return q / 4.0 - (kind & 0x80 ? 0 : 0.125);
      }
    }
  }
  Color color() { return {byte(), byte(), byte(), byte()}; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int width = in.byte() % 48;
  const int height = in.byte() % 40;
  auto ctx = NewContext(width, height);
  if (!ctx) std::abort();
  const std::size_t bytes = ctx->GetImage().Data.size();
  Canvas2D& canvas = ctx->canvasForTesting();
  constexpr std::size_t kMaxPathVertices = 256;
  int draws = 32;
  auto pathFull = [&] { return canvas.Path().TotalVertices() >= kMaxPathVertices; };
  for (int op = 0; op < 4000 && in.more(); ++op) {
    const uint8_t code = in.byte() % 24;
    const bool draw = code == 12 || code == 13 || code == 14 || code == 22;
    if (draw && --draws < 0) break;
    if ((code >= 6 && code <= 11) && pathFull()) continue;
    switch (code) {
      case 0:
        ctx->Clear(in.color());
        break;
      case 1:
        ctx->SetColor(in.color());
        break;
      case 2:
        ctx->SetFillColor(in.color());
        break;
      case 3:
        ctx->SetStrokeColor(in.color());
        break;
      case 4:
        ctx->SetLineWidth(in.number());
        break;
      case 5:
        ctx->BeginPath();
        break;
      case 6:
      case 7: {
        const double x = in.number();
        ctx->MoveTo(x, in.number());
        break;
      }
      case 8:
      case 9:
      case 10: {
        const double x = in.number();
        ctx->LineTo(x, in.number());
        break;
      }
      case 11:
        ctx->ClosePath();
        break;
      case 12:
        ctx->Fill();
        break;
      case 13:
        ctx->Stroke();
        break;
      case 14: {
        const double x = in.number(), y = in.number(), w = in.number();
        ctx->FillRectangle(x, y, w, in.number());
        break;
      }
      case 15:
        canvas.LineCap(static_cast<LineCap>(in.byte() % 3));
        break;
      case 16:
        canvas.LineJoin(static_cast<LineJoin>(in.byte() % 5));
        break;
      case 17:
        canvas.FillEvenOdd(in.byte() & 1);
        break;
      case 18:
        canvas.MasterAlpha(in.number());
        break;
      case 19:
        canvas.AntiAliasGamma(in.number());
        break;
      case 20: {
        const double x1 = in.number(), y1 = in.number(), x2 = in.number();
        canvas.ClipBox(x1, y1, x2, in.number());
        break;
      }
      case 21: {
        TransAffine t;
        t.SX = in.number();
        t.SHY = in.number();
        t.SHX = in.number();
        t.SY = in.number();
        t.TX = in.number();
        t.TY = in.number();
        canvas.Transform(t);
        break;
      }
      case 22:
        canvas.DrawPath(static_cast<DrawPathFlag>(in.byte() % 5));
        break;
      case 23:
        canvas.HighPrecisionPlainBlend(in.byte() & 1);
        break;
    }
  }
  if (ctx->GetImage().Data.size() != bytes) std::abort();
  return 0;
}
