// Rendering one file through one instance: read, process in blocks, map levels to words, write.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio_file.h"
#include "base/error.h"
#include "host.h"
#include "spectrum.h"

namespace quillon::render {

// A parameter value to set before processing, in the order given.
struct Setting {
  vst3::ParamID id = 0;
  double normalized = 0;
};

struct RenderJob {
  std::string input;
  std::string output;  // empty: the render is only analysed
  Container container = Container::Wav;
  bool isFloat = false;
  bool force = false;
  int blockSize = 2048;
  std::vector<Setting> settings;
  bool spectrum = false;  // accumulate the noise spectrum
  // The read, process and write stages on three threads of their own, overlapping (for spare
  // cores), or one after the other on the caller's thread.
  bool pipelined = true;
  // Render a file that holds fewer frames than its header declares (with a warning).
  bool allowTruncated = false;
};

struct RenderResult {
  int64_t frames = 0;
  int channels = 0;
  int sampleRate = 0;
  OutputFormat format;
  double peak = 0;       // largest |level| written
  int64_t extremes = 0;  // samples on the word's lowest or highest value
  int64_t clipped = 0;   // of those, words beyond the range the module gave (limit off)
  int64_t offGrid = 0;   // samples that are no level of the word length
  std::optional<Spectrum> spectrum;
  std::string shaper;      // the shaper as the instance shows it ("Sony ...", "shelf at ...")
  std::string dither;      // the dither type's display text
  bool limited = true;     // the instance's Limit is on: levels beyond full scale are clipped
  float inputPeak = 0;     // largest |sample| read
  int64_t inputOvers = 0;  // input samples beyond full scale
  // Warnings about this file, on standard error: settings that do not fit it, clipping, tags
  // the output cannot hold, a truncated file rendered anyway.
  std::vector<std::string> warnings;
};

// Frames done, for the progress display; shared by all jobs.
struct Progress {
  std::atomic<int64_t> framesDone{0};
  std::atomic<int64_t> framesTotal{0};
  std::atomic<int> filesDone{0};
};

// Creates an instance, applies the settings, sets it up at the file's sample rate and renders the
// file; the output (when named) appears only when complete. `progress` may be null.
tessel::Result<RenderResult> Render(const Module& module, const ClassEntry& cls,
                                    const RenderJob& job, Progress* progress);

// The instance's word length: the plain "Bit Depth" rounded, 16 when it has none.
int InstanceBits(const Instance& instance);

// How the instance shapes its noise, as its parameter 4 shows it: the shaper's display name,
// or "shelf at N Hz".
std::string ShaperText(const Instance& instance);

}  // namespace quillon::render
