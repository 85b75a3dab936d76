// Driving one instance of a loaded module through its interfaces, in the order hosts use.
#include "host_objects.h"

#include <string>

#include "vst3host/instance.h"

namespace testhost {

namespace {

// Clears the pointer after giving up its reference, so a repeat call does nothing; a pointer left
// null by an unfinished Create is skipped.
template <class T>
void releaseInto(T*& p) {
  if (p) p->vtbl->release(p);
  p = nullptr;
}

}  // namespace

std::unique_ptr<HostInstance> HostInstance::Create(vst3::IPluginFactory* factory,
                                                   int32_t classIndex, std::string* error) {
  vst3::PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory, classIndex, &info) != vst3::kResultOk) {
    *error = "getClassInfo " + std::to_string(classIndex) + " failed";
    return nullptr;
  }
  auto created = vst3host::CreatePlugin(factory, info.cid);
  if (created.err) {
    *error = created.err.Text();
    return nullptr;
  }
  std::unique_ptr<HostInstance> instance(new HostInstance());
  // Each release() hands over its Ref's reference without dropping it, so the instance now owns
  // one per non-null pointer. The early return below needs no cleanup of its own: the destructor
  // gives them back.
  instance->component = created.value.component.release();
  instance->processor = created.value.processor.release();
  instance->controller = created.value.controller.release();
  if (!instance->processor || !instance->controller) {
    *error = "the component answers no IAudioProcessor or no IEditController";
    return nullptr;
  }
  return instance;
}

HostInstance::~HostInstance() {
  // started_ is true only after a complete Start, so Stop never meets the null pointers of a
  // failed Create. The interfaces are released in this body, while handler, a member the
  // controller was given, still exists.
  if (started_) Stop();
  releaseInto(controller);
  releaseInto(processor);
  releaseInto(component);
}

std::string HostInstance::Start(double sampleRate, int32_t maxBlockSize) {
  if (component->vtbl->initialize(component, nullptr) != vst3::kResultOk) return "initialize";
  if (controller->vtbl->setComponentHandler(controller, handler.handler()) != vst3::kResultOk) {
    return "setComponentHandler";
  }
  if (tessel::Error err = vst3host::TransferState(component, controller)) return err.Text();

  // Indexed by bus direction, kInput being 0 and kOutput 1. With one stereo input and one stereo
  // output, each list ends with one entry, and both counts passed to setBusArrangements are 1.
  std::vector<vst3::SpeakerArrangement> arrangements[2];
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    const int32_t count = component->vtbl->getBusCount(component, vst3::kAudio, dir);
    for (int32_t i = 0; i < count; ++i) {
      vst3::BusInfo bus{};
      // Only the result code is checked; the record itself is dropped.
      if (component->vtbl->getBusInfo(component, vst3::kAudio, dir, i, &bus) != vst3::kResultOk) {
        return "getBusInfo";
      }
      vst3::SpeakerArrangement arr = 0;
      if (processor->vtbl->getBusArrangement(processor, dir, i, &arr) != vst3::kResultOk) {
        return "getBusArrangement";
      }
      arrangements[dir].push_back(arr);
    }
  }
  if (processor->vtbl->setBusArrangements(
          processor, arrangements[0].data(), static_cast<int32_t>(arrangements[0].size()),
          arrangements[1].data(),
          static_cast<int32_t>(arrangements[1].size())) != vst3::kResultOk) {
    return "setBusArrangements";
  }
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    // The list holds one entry per bus in index order, so i is also the bus index.
    for (size_t i = 0; i < arrangements[dir].size(); ++i) {
      if (component->vtbl->activateBus(component, vst3::kAudio, dir, static_cast<int32_t>(i), 1) !=
          vst3::kResultOk) {
        return "activateBus";
      }
    }
  }
  if (processor->vtbl->canProcessSampleSize(processor, vst3::kSample32) != vst3::kResultOk) {
    return "canProcessSampleSize";
  }
  vst3::ProcessSetup setup{};
  setup.processMode = vst3::kRealtime;
  setup.symbolicSampleSize = vst3::kSample32;
  setup.maxSamplesPerBlock = maxBlockSize;
  setup.sampleRate = sampleRate;
  if (processor->vtbl->setupProcessing(processor, &setup) != vst3::kResultOk) {
    return "setupProcessing";
  }
  // Both answers are dropped; the calls only take their place between setup and activation.
  processor->vtbl->getLatencySamples(processor);
  processor->vtbl->getTailSamples(processor);
  if (component->vtbl->setActive(component, 1) != vst3::kResultOk) return "setActive";
  if (processor->vtbl->setProcessing(processor, 1) != vst3::kResultOk) return "setProcessing";
  started_ = true;
  return {};
}

std::string HostInstance::Stop() {
  // Cleared first, so the destructor does not stop the instance again, even when a step below
  // fails.
  started_ = false;
  std::string failed;
  if (processor->vtbl->setProcessing(processor, 0) != vst3::kResultOk) failed = "setProcessing";
  // The call stands left of &&, so it runs even after an earlier failure, while only the first
  // failed step is kept: if setActive and both terminates fail, the result is "setActive".
  if (component->vtbl->setActive(component, 0) != vst3::kResultOk && failed.empty()) {
    failed = "setActive";
  }
  if (controller->vtbl->terminate(controller) != vst3::kResultOk && failed.empty()) {
    failed = "controller terminate";
  }
  if (component->vtbl->terminate(component) != vst3::kResultOk && failed.empty()) {
    failed = "terminate";
  }
  return failed;
}

std::optional<vst3::ParamID> HostInstance::ParameterID(const std::string& title) {
  // Titles must match exactly; when two parameters share one, the first listed wins.
  for (const vst3host::Parameter& p : vst3host::Parameters(controller)) {
    if (p.title == title) return p.id;
  }
  return std::nullopt;
}

double HostInstance::ToNormalized(vst3::ParamID id, double plain) {
  return controller->vtbl->plainParamToNormalized(controller, id, plain);
}

vst3::tresult HostInstance::SetPlain(vst3::ParamID id, double plain) {
  // setParamNormalized takes a value from 0 to 1, so the controller converts the plain one first.
  return controller->vtbl->setParamNormalized(controller, id, ToNormalized(id, plain));
}

}  // namespace testhost
