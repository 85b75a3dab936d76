// Driving one instance of a loaded module through its interfaces, in the order hosts use.
#include "host_objects.h"

#include <string>

namespace testhost {

namespace {

template <class T>
T* query(vst3::FUnknown* object, const vst3::Uid& iid) {
  void* out = nullptr;
  if (object->vtbl->queryInterface(object, iid.bytes, &out) != vst3::kResultOk) return nullptr;
  return static_cast<T*>(out);
}

template <class T>
void releaseInto(T*& p) {
  if (p) p->vtbl->release(p);
  p = nullptr;
}

std::string ascii(const vst3::char16* text) {
  std::string s;
  for (size_t i = 0; i < 128 && text[i] != 0; ++i) {
    s.push_back(text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
  }
  return s;
}

}  // namespace

std::unique_ptr<HostInstance> HostInstance::Create(vst3::IPluginFactory* factory,
                                                   int32_t classIndex, std::string* error) {
  vst3::PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory, classIndex, &info) != vst3::kResultOk) {
    *error = "getClassInfo " + std::to_string(classIndex) + " failed";
    return nullptr;
  }
  void* object = nullptr;
  if (factory->vtbl->createInstance(factory, info.cid, vst3::kIComponentIid.bytes, &object) !=
          vst3::kResultOk ||
      !object) {
    *error = "createInstance failed";
    return nullptr;
  }
  std::unique_ptr<HostInstance> instance(new HostInstance());
  instance->component = static_cast<vst3::IComponent*>(object);
  auto* unknown = reinterpret_cast<vst3::FUnknown*>(instance->component);
  instance->processor = query<vst3::IAudioProcessor>(unknown, vst3::kIAudioProcessorIid);
  instance->controller = query<vst3::IEditController>(unknown, vst3::kIEditControllerIid);
  if (!instance->processor || !instance->controller) {
    *error = "the component answers no IAudioProcessor or no IEditController";
    return nullptr;
  }
  return instance;
}

HostInstance::~HostInstance() {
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
  MemoryStream state;
  if (component->vtbl->getState(component, state.stream()) != vst3::kResultOk) return "getState";
  state.position = 0;
  if (controller->vtbl->setComponentState(controller, state.stream()) != vst3::kResultOk) {
    return "setComponentState";
  }

  std::vector<vst3::SpeakerArrangement> arrangements[2];
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    const int32_t count = component->vtbl->getBusCount(component, vst3::kAudio, dir);
    for (int32_t i = 0; i < count; ++i) {
      vst3::BusInfo bus{};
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
  processor->vtbl->getLatencySamples(processor);
  processor->vtbl->getTailSamples(processor);
  if (component->vtbl->setActive(component, 1) != vst3::kResultOk) return "setActive";
  if (processor->vtbl->setProcessing(processor, 1) != vst3::kResultOk) return "setProcessing";
  started_ = true;
  return {};
}

std::string HostInstance::Stop() {
  started_ = false;
  std::string failed;
  if (processor->vtbl->setProcessing(processor, 0) != vst3::kResultOk) failed = "setProcessing";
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
  const int32_t count = controller->vtbl->getParameterCount(controller);
  for (int32_t i = 0; i < count; ++i) {
    vst3::ParameterInfo info{};
    if (controller->vtbl->getParameterInfo(controller, i, &info) != vst3::kResultOk) continue;
    if (ascii(info.title) == title) return info.id;
  }
  return std::nullopt;
}

double HostInstance::ToNormalized(vst3::ParamID id, double plain) {
  return controller->vtbl->plainParamToNormalized(controller, id, plain);
}

vst3::tresult HostInstance::SetPlain(vst3::ParamID id, double plain) {
  return controller->vtbl->setParamNormalized(controller, id, ToNormalized(id, plain));
}

}  // namespace testhost
