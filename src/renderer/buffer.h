// Row addressing over a caller's pixel bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel::renderer {

// Rows of |stride| bytes; a negative stride puts row 0 at the end of the bytes (bottom-up).
class RenderingBuffer {
 public:
  RenderingBuffer() = default;
  RenderingBuffer(std::span<uint8_t> buf, int width, int height, int stride) {
    Attach(buf, width, height, stride);
  }

  void Attach(std::span<uint8_t> buf, int width, int height, int stride) {
    buf_ = buf;
    width_ = width;
    height_ = height;
    stride_ = stride;
    const int64_t abs = stride < 0 ? -int64_t{stride} : int64_t{stride};
    startOffset_ = stride < 0 && height > 0 ? (int64_t{height} - 1) * abs : 0;
  }

  // Row y's bytes: empty outside 0..height − 1 or past the end of the bytes.
  std::span<uint8_t> Row(int y) const {
    if (y < 0 || y >= height_) return {};
    const int64_t abs = stride_ < 0 ? -int64_t{stride_} : int64_t{stride_};
    const int64_t off = int64_t{y} * stride_ + startOffset_;
    if (off < 0 || off >= static_cast<int64_t>(buf_.size())) return {};
    const int64_t len = std::min<int64_t>(abs, static_cast<int64_t>(buf_.size()) - off);
    return buf_.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
  }

  std::span<uint8_t> Buf() const { return buf_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  int64_t StartOffset() const { return startOffset_; }

 private:
  std::span<uint8_t> buf_;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  int64_t startOffset_ = 0;
};

}  // namespace tessel::renderer
