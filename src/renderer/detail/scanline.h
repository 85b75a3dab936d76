// The unpacked 8-bit scanline: one coverage byte per pixel and the spans over them.
#pragma once

#include <cstdint>
#include <vector>

namespace tessel::renderer {

class ScanlineU8 {
 public:
  struct Span {
    int32_t X;
    int32_t Len;  // always positive here
    const uint8_t* Covers;
  };

  // Room for the covers of pixels minX..maxX; the buffers grow and are never shrunk.
  void Reset(int32_t minX, int32_t maxX);
  void ResetSpans() {
    lastX_ = kNoLast;
    numSpans_ = 0;
  }
  void AddCell(int32_t x, unsigned cover);
  void AddSpan(int32_t x, int32_t len, unsigned cover);
  void Finalize(int32_t y) { y_ = y; }

  int32_t Y() const { return y_; }
  unsigned NumSpans() const { return numSpans_; }
  const Span* begin() const { return spans_.data(); }
  const Span* end() const { return spans_.data() + numSpans_; }

 private:
  static constexpr int64_t kNoLast = 0x7FFFFFF0;

  Span& newSpan(int32_t x, int32_t len, int64_t index);

  int32_t minX_ = 0;
  int64_t lastX_ = kNoLast;
  int32_t y_ = 0;
  int64_t numCovers_ = 0;
  unsigned numSpans_ = 0;
  std::vector<uint8_t> covers_;
  std::vector<Span> spans_;
};

}  // namespace tessel::renderer
