// Stand-ins for the process call until it is written: each gives its failure value. Delete this
// file when component_process.cc and wrapper_audio_process.cc land (see plugin/callbacks.h).
#include "plugin/callbacks.h"
#include "plugin/component.h"
#include "vst3/errors.h"

namespace tessel::plugin {

Error componentImpl::Process(vst3::ProcessData*) {
  return Error(vst3::ErrNotImplemented);
}

vst3::tresult CoreAudioProcess(uint64_t, vst3::ProcessData*) {
  return vst3::kResultFalse;
}

}  // namespace tessel::plugin
