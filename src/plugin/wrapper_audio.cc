// The flat callback of IAudioProcessor::process.
#include "base/check.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"

namespace tessel::plugin {

// The lookup and the call take no lock and allocate nothing; only an exception (which a
// processor must not throw here) reaches the logging path.
vst3::tresult CoreAudioProcess(uint64_t handle, vst3::ProcessData* data) {
  return withComponent(calls::audioProcess, handle, vst3::kResultFalse, [&](componentImpl& c) {
    TESSEL_CHECK(data != nullptr, vst3::kResultFalse);
    return toResult(c.Process(*data));
  });
}

}  // namespace tessel::plugin
