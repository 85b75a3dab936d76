// The scanline container's cover and span bookkeeping.
#include "renderer/detail/scanline.h"

#include <cstring>

namespace tessel::renderer {

// The capacity is one more than the inclusive pixel count: 10..13 gives 13 - 10 + 2 = 5 covers.
// Old cover bytes are not cleared, so a cover means something only where a span points at it.
// Growing covers_ can move the bytes, which is why the spans are dropped here too.
void ScanlineU8::Reset(int32_t minX, int32_t maxX) {
  const int64_t n = int64_t{maxX} - minX + 2;
  numCovers_ = n > 0 ? n : 0;
  if (covers_.size() < static_cast<std::size_t>(numCovers_)) {
    covers_.resize(static_cast<std::size_t>(numCovers_));
  }
  minX_ = minX;
  ResetSpans();
}

ScanlineU8::Span& ScanlineU8::newSpan(int32_t x, int32_t len, int64_t index) {
  // Spans are at most one per two covers plus one; they grow on demand and stay allocated.
  if (numSpans_ == spans_.size()) spans_.resize(spans_.empty() ? 64 : spans_.size() * 2);
  Span& s = spans_[numSpans_++];
  s = {x, len, covers_.data() + index};
  return s;
}

void ScanlineU8::AddCell(int32_t x, unsigned cover) {
  const int64_t index = int64_t{x} - minX_;
  if (index < 0 || index >= numCovers_) return;
  covers_[static_cast<std::size_t>(index)] = static_cast<uint8_t>(cover);
  // A cell directly right of the last one lengthens the open span. The numSpans_ test keeps the
  // kNoLast marker from matching when no span exists yet.
  if (index == lastX_ + 1 && numSpans_ != 0) {
    ++spans_[numSpans_ - 1].Len;
  } else {
    newSpan(x, 1, index);
  }
  lastX_ = index;
}

void ScanlineU8::AddSpan(int32_t x, int32_t len, unsigned cover) {
  int64_t index = int64_t{x} - minX_;
  int64_t n = len;
  // Trims the part left of minX_: with minX_ 10, x 7 and len 5, index -3 becomes 0 and n becomes
  // 2.
  if (index < 0) {
    n += index;
    index = 0;
  }
  if (index + n > numCovers_) n = numCovers_ - index;
  if (n <= 0) return;
  std::memset(covers_.data() + index, static_cast<int>(cover), static_cast<std::size_t>(n));
  if (index == lastX_ + 1 && numSpans_ != 0) {
    spans_[numSpans_ - 1].Len += static_cast<int32_t>(n);
  } else {
    newSpan(static_cast<int32_t>(index + minX_), static_cast<int32_t>(n), index);
  }
  lastX_ = index + n - 1;
}

}  // namespace tessel::renderer
