// The flat callback of IAudioProcessor::process.
#include "base/panic.h"
#include "plugin/callbacks.h"
#include "plugin/handles.h"

namespace tessel::plugin {

// [audio thread, processing] The lookup and the call take no lock and allocate nothing; only
// an exception (which a processor must not throw here) reaches the logging path.
vst3::tresult CoreAudioProcess(uint64_t handle, vst3::ProcessData* data) {
  return Guard("CoreAudioProcess", vst3::kResultFalse, [&]() -> vst3::tresult {
    componentRef ref = getComponent(handle);
    if (!ref) return vst3::kResultFalse;
    return ref.component().Process(data) ? vst3::kResultFalse : vst3::kResultOk;
  });
}

}  // namespace tessel::plugin
