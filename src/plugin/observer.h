// The host-call observer: a processor capability that sees every host call on entry.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessel::plugin {

// One observed host call. Method is a static text such as "IComponent.setActive", so building
// the record never allocates (it is also made on the audio thread, for process).
struct HostCall {
  std::string_view Method;
  int64_t Int[3] = {0, 0, 0};
  double Float = 0;
};

// Optional capability of a processor. Called on the calling thread before the work is done;
// on the audio thread for "IAudioProcessor.process" and "IAudioProcessor.process.parameter",
// where it must neither lock nor allocate.
class HostCallObserver {
 public:
  virtual ~HostCallObserver() = default;
  virtual void ObserveHostCall(const HostCall& call) = 0;
};

}  // namespace tessel::plugin
