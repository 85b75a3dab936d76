// The 8-bit blend arithmetic and the RGBA blenders. Their integer rounding decides the bytes
// of every anti-aliased edge.
#pragma once

#include <cstdint>

namespace tessel::renderer {

// a × b / 255, rounded.
constexpr uint8_t Mul(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// p towards q by alpha / 255.
constexpr uint8_t Lerp(uint32_t p, uint32_t q, uint32_t alpha) {
  const int32_t t =
      (static_cast<int32_t>(q) - static_cast<int32_t>(p)) * static_cast<int32_t>(alpha) + 128 -
      (p > q ? 1 : 0);
  return static_cast<uint8_t>(static_cast<int32_t>(p) + ((t + (t >> 8)) >> 8));
}

// p + q − p × a, for premultiplied values.
constexpr uint8_t Prelerp(uint32_t p, uint32_t q, uint32_t a) {
  return static_cast<uint8_t>(p + q - Mul(p, a));
}

// Channel positions of the R, G, B, A byte order.
struct OrderRGBA {
  static constexpr int R = 0, G = 1, B = 2, A = 3;
};

// Straight colour over a destination that is not premultiplied: premultiply, lerp,
// demultiply. The one the drawing context uses.
struct BlenderRGBA8Plain {
  static constexpr int IdxR = OrderRGBA::R, IdxG = OrderRGBA::G, IdxB = OrderRGBA::B,
                       IdxA = OrderRGBA::A;

  static void BlendPix(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t cover) {
    const uint32_t alpha = Mul(a, cover);
    if (alpha == 0) return;
    const uint32_t da = p[IdxA];
    uint32_t dr = Lerp(Mul(p[IdxR], da), r, alpha);
    uint32_t dg = Lerp(Mul(p[IdxG], da), g, alpha);
    uint32_t db = Lerp(Mul(p[IdxB], da), b, alpha);
    const uint32_t na = Prelerp(da, alpha, alpha);
    if (na == 0) {
      dr = dg = db = 0;
    } else if (na != 255) {
      dr = demul(dr, na);
      dg = demul(dg, na);
      db = demul(db, na);
    }
    p[IdxR] = static_cast<uint8_t>(dr);
    p[IdxG] = static_cast<uint8_t>(dg);
    p[IdxB] = static_cast<uint8_t>(db);
    p[IdxA] = static_cast<uint8_t>(na);
  }

 private:
  static uint32_t demul(uint32_t x, uint32_t a) {
    const uint32_t v = x * 255 / a;
    return v > 255 ? 255 : v;
  }
};

// The plain blend in wider fixed point.
struct BlenderRGBA8PlainFixed {
  static constexpr int IdxR = OrderRGBA::R, IdxG = OrderRGBA::G, IdxB = OrderRGBA::B,
                       IdxA = OrderRGBA::A;

  static void BlendPix(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t cover) {
    if (a == 255 && cover == 255) {
      p[IdxR] = static_cast<uint8_t>(r);
      p[IdxG] = static_cast<uint8_t>(g);
      p[IdxB] = static_cast<uint8_t>(b);
      p[IdxA] = 255;
      return;
    }
    const int64_t alpha = Mul(a, cover);
    if (alpha == 0) return;
    const int64_t da = p[IdxA];
    const int64_t k = (alpha + da) * 256 - alpha * da;
    if (k == 0) {
      p[IdxR] = p[IdxG] = p[IdxB] = p[IdxA] = 0;
      return;
    }
    auto channel = [&](int64_t s, int64_t d) {
      return static_cast<uint8_t>(((s * 256 - d * da) * alpha + d * da * 256) / k);
    };
    p[IdxR] = channel(r, p[IdxR]);
    p[IdxG] = channel(g, p[IdxG]);
    p[IdxB] = channel(b, p[IdxB]);
    p[IdxA] = static_cast<uint8_t>(k >> 8);
  }
};

// Straight colour over a premultiplied-alpha destination.
struct BlenderRGBA8 {
  static constexpr int IdxR = OrderRGBA::R, IdxG = OrderRGBA::G, IdxB = OrderRGBA::B,
                       IdxA = OrderRGBA::A;
  static constexpr bool PremulSrc() { return false; }

  static void BlendPix(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t cover) {
    const uint32_t alpha = Mul(a, cover);
    if (alpha == 0) return;
    p[IdxR] = Lerp(p[IdxR], r, alpha);
    p[IdxG] = Lerp(p[IdxG], g, alpha);
    p[IdxB] = Lerp(p[IdxB], b, alpha);
    p[IdxA] = Prelerp(p[IdxA], alpha, alpha);
  }
};

// Premultiplied colour over a premultiplied destination.
struct BlenderRGBA8Pre {
  static constexpr int IdxR = OrderRGBA::R, IdxG = OrderRGBA::G, IdxB = OrderRGBA::B,
                       IdxA = OrderRGBA::A;
  static constexpr bool PremulSrc() { return true; }

  static void BlendPix(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a, uint32_t cover) {
    if (cover != 255) {
      r = Mul(r, cover);
      g = Mul(g, cover);
      b = Mul(b, cover);
      a = Mul(a, cover);
    }
    if ((r | g | b | a) == 0) return;
    p[IdxR] = static_cast<uint8_t>(r + p[IdxR] - Mul(p[IdxR], a));
    p[IdxG] = static_cast<uint8_t>(g + p[IdxG] - Mul(p[IdxG], a));
    p[IdxB] = static_cast<uint8_t>(b + p[IdxB] - Mul(p[IdxB], a));
    p[IdxA] = static_cast<uint8_t>(a + p[IdxA] - Mul(p[IdxA], a));
  }
};

}  // namespace tessel::renderer
