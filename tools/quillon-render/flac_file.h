// FLAC through libFLAC for the word lengths libsndfile does not write or read (4 to 24 bits other
// than 8, 16 and 24): 12 or 20-bit words stored as such, with their tags as Vorbis comments.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace quillon::render {

struct Tags;

// Whether libsndfile writes and reads FLAC words of this length (8, 16 and 24 bits).
bool SndfileFlacBits(int bits);

// A FLAC stream written into an open file descriptor, which it owns from then on.
class FlacWriter {
 public:
  static tessel::Result<std::unique_ptr<FlacWriter>> Open(int fd, const std::string& path,
                                                          int channels, int sampleRate, int bits,
                                                          const Tags* tags);
  ~FlacWriter();
  FlacWriter(const FlacWriter&) = delete;
  FlacWriter& operator=(const FlacWriter&) = delete;

  // Interleaved words left-aligned in 32 bits, as libsndfile takes them.
  tessel::Error Write(const int32_t* interleaved, int64_t frames);
  // Completes the stream (its header's sample count and checksum) and closes the file.
  tessel::Error Finish();

 private:
  FlacWriter() = default;
  struct state;
  std::unique_ptr<state> s_;
};

// A FLAC file decoded by libFLAC into float samples (word / 2^(bits-1), as libsndfile reads).
class FlacReader {
 public:
  static tessel::Result<std::unique_ptr<FlacReader>> Open(const std::string& path);
  ~FlacReader();
  FlacReader(const FlacReader&) = delete;
  FlacReader& operator=(const FlacReader&) = delete;

  int Channels() const;
  int SampleRate() const;
  int Bits() const;
  int64_t Frames() const;  // the header's count, -1 when it gives none
  const Tags& FileTags() const;
  // Interleaved float frames; fewer than asked at the end, 0 when done; -1 with *err on a
  // decoding error.
  int64_t Read(float* interleaved, int64_t frames, tessel::Error* err);

 private:
  FlacReader() = default;
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace quillon::render
