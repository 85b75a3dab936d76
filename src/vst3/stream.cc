// Host stream calls with the framework's error values, and reading a whole stream with a limit.
#include "vst3/stream.h"

#include <algorithm>
#include <limits>

#include "vst3/errors.h"

namespace tessel::vst3 {

namespace {
constexpr size_t kMaxCall = static_cast<size_t>(std::numeric_limits<int32_t>::max());
}  // namespace

tessel::Result<size_t> StreamWrapper::Read(std::span<uint8_t> buffer) const {
  if (!stream_) return {0, ErrNilStream};
  if (buffer.empty()) return {0, {}};
  const int32_t asked = static_cast<int32_t>(std::min(buffer.size(), kMaxCall));
  int32_t got = 0;
  const tresult r = stream_->vtbl->read(stream_, buffer.data(), asked, &got);
  if (r != kResultOk) return {0, NewStreamError("read", r)};
  // A count beyond what was asked would claim bytes outside the buffer.
  if (got < 0 || got > asked) return {0, ErrInvalidLength};
  return {static_cast<size_t>(got), {}};
}

tessel::Result<size_t> StreamWrapper::Write(std::span<const uint8_t> buffer) const {
  if (!stream_) return {0, ErrNilStream};
  size_t total = 0;
  // One host call for any buffer below 2 GiB; larger ones go in pieces so that nothing is
  // silently left out.
  while (total < buffer.size()) {
    const int32_t asked = static_cast<int32_t>(std::min(buffer.size() - total, kMaxCall));
    int32_t written = 0;
    // The interface declares the buffer non-const; the host only reads it.
    void* data = const_cast<uint8_t*>(buffer.data() + total);
    const tresult r = stream_->vtbl->write(stream_, data, asked, &written);
    if (r != kResultOk) return {total, NewStreamError("write", r)};
    if (written != asked) {
      return {total + static_cast<size_t>(std::clamp(written, 0, asked)), ErrShortWrite};
    }
    total += static_cast<size_t>(asked);
  }
  return {total, {}};
}

tessel::Result<int64_t> StreamWrapper::Seek(int64_t pos, int32_t mode) const {
  if (!stream_) return {0, ErrNilStream};
  int64_t result = 0;
  const tresult r = stream_->vtbl->seek(stream_, pos, mode, &result);
  if (r != kResultOk) return {0, NewStreamError("seek", r)};
  return {result, {}};
}

tessel::Result<int64_t> StreamWrapper::Tell() const {
  if (!stream_) return {0, ErrNilStream};
  int64_t pos = 0;
  const tresult r = stream_->vtbl->tell(stream_, &pos);
  if (r != kResultOk) return {0, NewStreamError("tell", r)};
  return {pos, {}};
}

tessel::Result<std::vector<uint8_t>> StreamWrapper::ReadAll() const {
  if (!stream_) return {{}, ErrNilStream};
  // Without a known start the stream is not moved to its end: there would be no way back.
  const auto cur = Tell();
  if (cur.err) return readAllChunked();
  const auto end = Seek(0, kIBSeekEnd);
  if (end.err) return readAllChunked();

  int64_t length = 0;
  if (__builtin_sub_overflow(end.value, cur.value, &length)) return {{}, ErrInvalidLength};
  if (length <= 0) {
    if (auto back = Seek(cur.value, kIBSeekSet); back.err) return {{}, back.err};
    return {{}, {}};
  }
  if (length > MaxStreamSize) return {{}, ErrInvalidLength};
  // The stream now stands at its end; reading on from there would yield nothing and pass
  // for an empty state, so a failed return to the start is an error.
  if (auto back = Seek(cur.value, kIBSeekSet); back.err) return {{}, back.err};

  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  size_t total = 0;
  while (total < bytes.size()) {
    const auto r = Read(std::span<uint8_t>(bytes).subspan(total));
    if (r.err) return {{}, r.err};
    if (r.value == 0) break;
    total += r.value;
  }
  bytes.resize(total);
  return {std::move(bytes), {}};
}

tessel::Result<std::vector<uint8_t>> StreamWrapper::readAllChunked() const {
  std::vector<uint8_t> bytes;
  uint8_t chunk[readChunkSize];
  for (;;) {
    const auto r = Read(chunk);
    if (r.err) return {{}, r.err};
    if (r.value == 0) break;
    if (bytes.size() + r.value > static_cast<size_t>(MaxStreamSize)) {
      return {{}, ErrInvalidLength};
    }
    bytes.insert(bytes.end(), chunk, chunk + r.value);
    if (r.value < static_cast<size_t>(readChunkSize)) break;
  }
  return {std::move(bytes), {}};
}

}  // namespace tessel::vst3
