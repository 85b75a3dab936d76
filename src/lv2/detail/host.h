// The one door for what the host hands the DSP while running: its port buffers. Each read says
// what a missing or faulty buffer gives, so nothing else in the glue touches host memory.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tessel::lv2 {

// The value of a connected control port; none when the host connected nothing (or null). The
// host writes the value only between runs, so one read per run sees a consistent value.
inline std::optional<float> hostControl(const float* port) {
  if (!port) return std::nullopt;
  return *port;
}

// frames samples of a connected audio port from offset; an empty window when it is not
// connected. The window may overlap another port's: the processor tolerates aliasing buffers.
inline std::span<float> hostAudio(float* port, size_t offset, size_t frames) {
  if (!port) return {};
  return std::span<float>(port + offset, frames);
}

}  // namespace tessel::lv2
