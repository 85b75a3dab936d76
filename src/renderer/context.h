// The renderer's door, path → curves → stroke → cells → scanline → clip → blend: one frame's
// zero-filled RGBA buffer and the few operations the painter needs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "renderer/basics.h"
#include "renderer/buffer.h"
#include "renderer/detail/canvas2d.h"

namespace tessel::renderer {

// The painted pixels: Width × Height × 4 bytes R, G, B, A, rows top to bottom.
struct Image {
  RenderingBuffer renBuf;
  std::span<uint8_t> Data;
  int Width = 0;
  int Height = 0;
};

class Context {
 public:
  // Prefer NewContext, which refuses sizes whose buffer cannot be allocated; here such a
  // size gives an empty context.
  Context(int width, int height);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Every pixel becomes c (the clip box is ignored); the path is emptied.
  void Clear(Color c);
  // Fill and stroke colour, both solid.
  void SetColor(Color c);
  void SetFillColor(Color c);
  void SetStrokeColor(Color c);
  // Stroke width in pixels.
  void SetLineWidth(double w);

  void BeginPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // Closes the current contour (only after a vertex).
  void ClosePath();
  // Non-zero fill of the path (open contours are closed) with the fill colour.
  void Fill();
  // Outline of the path, round caps and joins, with the stroke colour.
  void Stroke();
  // Replaces the path by the rectangle's contour and fills it; the path stays.
  void FillRectangle(double x, double y, double w, double h);

  const Image& GetImage() const { return image_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  double LineWidth() const { return lineWidth_; }
  // The drawing object underneath: the renderer's own tests look at its state.
  Canvas2D& canvasForTesting() { return canvas2d_; }
  // Moves the pixel bytes out; the context then has none and draws nothing.
  std::vector<uint8_t> TakeData();

 private:
  std::vector<uint8_t> pixels_;
  Canvas2D canvas2d_;
  Image image_;
  int width_;
  int height_;
  double lineWidth_ = 1;
};

// A context over a new zero-filled buffer of width × height × 4 bytes; a width or height
// below 1 gives one that draws nothing. Null when the buffer would not fit in memory
// (2^31 bytes or more, or the allocation fails).
std::unique_ptr<Context> NewContext(int width, int height);

}  // namespace tessel::renderer
