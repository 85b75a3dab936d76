// The wrapper around a host IBStream: read, write, seek, tell and reading a whole stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "vst3/abi_component.h"

namespace tessel::vst3 {

// The most that ReadAll accepts from one stream (256 MiB).
inline constexpr int64_t MaxStreamSize = 268435456;
// The piece size of ReadAll when the host cannot tell the stream's size.
inline constexpr int32_t readChunkSize = 4096;

// Calls on a stream the host owns for the duration of one call; holds no reference on it.
// Failed host calls give a StreamError (see errors.h); a missing stream gives ErrNilStream.
class StreamWrapper {
 public:
  explicit StreamWrapper(IBStream* stream) : stream_(stream) {}

  IBStream* Stream() const { return stream_; }

  // Reads up to buffer.size() bytes (at most 2^31-1 per call) from the current position; fewer,
  // or 0 at the end, is not an error. An empty buffer succeeds without calling the host.
  tessel::Result<size_t> Read(std::span<uint8_t> buffer) const;

  // Writes all of buffer, in pieces of at most 2^31-1 bytes. When the host takes fewer bytes
  // than asked, the result carries the count written so far and ErrShortWrite.
  tessel::Result<size_t> Write(std::span<const uint8_t> buffer) const;

  // Moves to pos relative to mode (kIBSeekSet, kIBSeekCur, kIBSeekEnd); the new position.
  tessel::Result<int64_t> Seek(int64_t pos, int32_t mode) const;

  // The current position.
  tessel::Result<int64_t> Tell() const;

  // Everything from the current position to the end, at most MaxStreamSize bytes. The whole
  // remainder is allocated at once when the host can tell the size; otherwise it is read in
  // pieces of readChunkSize bytes.
  tessel::Result<std::vector<uint8_t>> ReadAll() const;

 private:
  tessel::Result<std::vector<uint8_t>> readAllChunked() const;

  IBStream* stream_;
};

}  // namespace tessel::vst3
