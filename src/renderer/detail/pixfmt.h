// The RGBA pixel format: clipped span, line and pixel writes through a blender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "renderer/basics.h"
#include "renderer/buffer.h"
#include "renderer/detail/blender.h"

namespace tessel::renderer {

template <class Blender>
class PixFmtAlphaBlendRGBA {
 public:
  using BlenderType = Blender;
  static constexpr int kPixWidth = 4;

  explicit PixFmtAlphaBlendRGBA(const RenderingBuffer& rbuf) : rbuf_(&rbuf) {}

  int Width() const { return rbuf_->Width(); }
  int Height() const { return rbuf_->Height(); }

  // Every pixel becomes c: row 0 is written and copied to the others when the rows are
  // contiguous and in bounds. The clip box plays no part.
  void Clear(Color c) {
    const int w = Width(), h = Height();
    if (w < 1 || h < 1) return;
    const int stride = rbuf_->Stride();
    const auto rowBytes = static_cast<std::size_t>(w) * kPixWidth;
    const bool contiguous =
        stride >= 0 && static_cast<std::size_t>(stride) >= rowBytes &&
        rbuf_->Buf().size() >= static_cast<std::size_t>(h) * static_cast<std::size_t>(stride);
    if (contiguous) {
      uint8_t* row0 = rbuf_->Row(0).data();
      fill(row0, w, c);
      for (int y = 1; y < h; ++y) std::memcpy(rbuf_->Row(y).data(), row0, rowBytes);
      return;
    }
    for (int y = 0; y < h; ++y) {
      const std::span<uint8_t> row = rbuf_->Row(y);
      fill(row.data(), static_cast<int>(std::min<std::size_t>(w, row.size() / kPixWidth)), c);
    }
  }

  // A run with one cover per pixel (covers may be null: full cover).
  void BlendSolidHspan(int x, int y, int len, Color c, const uint8_t* covers,
                       std::size_t numCovers) {
    if (c.A == 0) return;
    uint8_t* p = clipRun(x, y, len, covers, numCovers);
    if (p == nullptr) return;
    if (covers == nullptr) {
      if (c.A == 255) {
        fill(p, len, c);
      } else {
        for (int i = 0; i < len; ++i, p += kPixWidth) Blender::BlendPix(p, c.R, c.G, c.B, c.A, 255);
      }
      return;
    }
    for (int i = 0; i < len; ++i, p += kPixWidth) {
      const uint32_t cover = covers[i];
      if (cover == 0) continue;
      if (c.A == 255 && cover == 255) {
        store(p, c);
      } else {
        Blender::BlendPix(p, c.R, c.G, c.B, c.A, cover);
      }
    }
  }

  // A run with one cover for all its pixels.
  void BlendHline(int x, int y, int len, Color c, uint8_t cover) {
    if (c.A == 0) return;
    const uint8_t* none = nullptr;
    uint8_t* p = clipRun(x, y, len, none, 0);
    if (p == nullptr) return;
    if (c.A == 255 && cover == 255) {
      fill(p, len, c);
      return;
    }
    for (int i = 0; i < len; ++i, p += kPixWidth) Blender::BlendPix(p, c.R, c.G, c.B, c.A, cover);
  }

  void BlendPixel(int x, int y, Color c, uint8_t cover) { BlendSolidHspan(x, y, 1, c, &cover, 1); }

  void CopyPixel(int x, int y, Color c) {
    int len = 1;
    const uint8_t* none = nullptr;
    uint8_t* p = clipRun(x, y, len, none, 0);
    if (p != nullptr) store(p, c);
  }

  void CopyHline(int x, int y, int len, Color c) {
    const uint8_t* none = nullptr;
    uint8_t* p = clipRun(x, y, len, none, 0);
    if (p != nullptr) fill(p, len, c);
  }

  Color Pixel(int x, int y) const {
    const std::span<uint8_t> row = rbuf_->Row(y);
    if (x < 0 || x >= Width() || (static_cast<std::size_t>(x) + 1) * kPixWidth > row.size()) {
      return {};
    }
    const uint8_t* p = row.data() + static_cast<std::size_t>(x) * kPixWidth;
    return {p[Blender::IdxR], p[Blender::IdxG], p[Blender::IdxB], p[Blender::IdxA]};
  }

 private:
  static void store(uint8_t* p, Color c) {
    p[Blender::IdxR] = c.R;
    p[Blender::IdxG] = c.G;
    p[Blender::IdxB] = c.B;
    p[Blender::IdxA] = c.A;
  }
  static void fill(uint8_t* p, int len, Color c) {
    uint8_t px[kPixWidth];
    store(px, c);
    uint32_t word;
    std::memcpy(&word, px, sizeof word);
    for (int i = 0; i < len; ++i) std::memcpy(p + i * kPixWidth, &word, sizeof word);
  }

  // Clips the run x..x + len − 1 of row y to the row's pixels (and to the covers, which it
  // advances past the pixels cut off on the left); the first pixel's bytes, or null.
  uint8_t* clipRun(int& x, int y, int& len, const uint8_t*& covers, std::size_t numCovers) const {
    if (len <= 0) return nullptr;
    const std::span<uint8_t> row = rbuf_->Row(y);
    if (row.empty()) return nullptr;
    const int64_t rowPixels =
        std::min<int64_t>(Width(), static_cast<int64_t>(row.size() / kPixWidth));
    int64_t x0 = x, n = len;
    if (x0 < 0) {
      if (covers != nullptr) {
        if (static_cast<uint64_t>(-x0) >= numCovers) return nullptr;
        covers += -x0;
        numCovers -= static_cast<std::size_t>(-x0);
      }
      n += x0;
      x0 = 0;
    }
    if (x0 + n > rowPixels) n = rowPixels - x0;
    if (covers != nullptr && static_cast<uint64_t>(n) > numCovers) {
      n = static_cast<int64_t>(numCovers);
    }
    if (n <= 0) return nullptr;
    x = static_cast<int>(x0);
    len = static_cast<int>(n);
    return row.data() + x0 * kPixWidth;
  }

  const RenderingBuffer* rbuf_;
};

using PixFmtRGBA32Plain = PixFmtAlphaBlendRGBA<BlenderRGBA8Plain>;
using PixFmtRGBA32PlainFixed = PixFmtAlphaBlendRGBA<BlenderRGBA8PlainFixed>;
using PixFmtRGBA32 = PixFmtAlphaBlendRGBA<BlenderRGBA8>;
using PixFmtRGBA32Pre = PixFmtAlphaBlendRGBA<BlenderRGBA8Pre>;

}  // namespace tessel::renderer
