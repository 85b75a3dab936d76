// The drawing context's operations over its Canvas2D.
#include "renderer/context.h"

#include <new>

namespace tessel::renderer {
namespace {

// The bound is exclusive, since fits tests with less-than: at 4 bytes a pixel, 23170 × 23170 takes
// 2147395600 bytes and passes, 23171 × 23171 does not.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 31;

// Both sides are widened before the product, and even two maximal ints times 4 stay below 2^64. A
// side below 1 gives 0 bytes, which fits accepts.
uint64_t bufferBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
}

bool fits(int width, int height) {
  return bufferBytes(width, height) < kMaxBufferBytes;
}

}  // namespace

Context::Context(int width, int height)
    : pixels_(fits(width, height) ? static_cast<std::size_t>(bufferBytes(width, height)) : 0),
      width_(fits(width, height) ? width : 0),
      height_(fits(width, height) ? height : 0) {
  // The parameters now carry the accepted size, so a refused one is attached as 0 × 0 to match the
  // empty pixels_.
  width = width_;
  height = height_;
  const int stride = width > 0 ? width * 4 : 0;
  canvas2d_.Attach(pixels_, width, height, stride);
  image_.renBuf.Attach(pixels_, width, height, stride);
  image_.Data = pixels_;
  image_.Width = width;
  image_.Height = height;
  lineWidth_ = 1;
  // Attach leaves the canvas with a white fill, so the black default has to be set after it.
  SetFillColor({0, 0, 0, 255});
  SetStrokeColor({0, 0, 0, 255});
  canvas2d_.LineWidth(1);
}

std::unique_ptr<Context> NewContext(int width, int height) {
  if (!fits(width, height)) return nullptr;
  try {
    return std::make_unique<Context>(width, height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Context::Clear(Color c) {
  canvas2d_.ClearAll(c);
}

void Context::SetColor(Color c) {
  canvas2d_.FillColor(c);
  canvas2d_.LineColor(c);
}

void Context::SetFillColor(Color c) {
  canvas2d_.FillColor(c);
}
void Context::SetStrokeColor(Color c) {
  canvas2d_.LineColor(c);
}

void Context::SetLineWidth(double w) {
  lineWidth_ = w;
  canvas2d_.LineWidth(w);
}

void Context::BeginPath() {
  canvas2d_.ResetPath();
}
void Context::MoveTo(double x, double y) {
  canvas2d_.MoveTo(x, y);
}
void Context::LineTo(double x, double y) {
  canvas2d_.LineTo(x, y);
}
void Context::ClosePath() {
  canvas2d_.ClosePolygon();
}
void Context::Fill() {
  canvas2d_.DrawPath(FillOnly);
}
void Context::Stroke() {
  canvas2d_.DrawPath(StrokeOnly);
}

void Context::FillRectangle(double x, double y, double w, double h) {
  canvas2d_.ResetPath();
  canvas2d_.MoveTo(x, y);
  canvas2d_.LineTo(x + w, y);
  canvas2d_.LineTo(x + w, y + h);
  canvas2d_.LineTo(x, y + h);
  canvas2d_.ClosePolygon();
  canvas2d_.DrawPath(FillOnly);
}

std::vector<uint8_t> Context::TakeData() {
  // Moving the vector keeps its storage, so the spans in canvas2d_ and image_ would still reach
  // the bytes the caller now owns. Both are detached before returning.
  std::vector<uint8_t> out = std::move(pixels_);
  pixels_.clear();
  canvas2d_.Attach({}, 0, 0, 0);
  image_ = Image{};
  width_ = height_ = 0;
  return out;
}

}  // namespace tessel::renderer
