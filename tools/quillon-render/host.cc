// Loading the module and driving one instance of a class through its method tables.
#include "host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/format.h"

namespace quillon::render {

using tessel::Error;
using tessel::Errorf;
using tessel::NewError;

namespace {

// Host calls outside process() belong on one thread in a DAW (its user-interface thread); the
// tool makes them from several workers, so they take turns.
std::mutex& setupMutex() {
  static std::mutex m;
  return m;
}

template <class T>
T* query(void* object, const vst3::Uid& iid) {
  auto* unknown = static_cast<vst3::FUnknown*>(object);
  void* out = nullptr;
  if (unknown->vtbl->queryInterface(unknown, iid.bytes, &out) != vst3::kResultOk) return nullptr;
  return static_cast<T*>(out);
}

template <class T>
void releaseInto(T*& p) {
  if (p) p->vtbl->release(p);
  p = nullptr;
}

std::string field(const char* p, size_t width) {
  return std::string(p, strnlen(p, width));
}

// A growable memory stream: the component's state goes through it into the controller.
class memoryStream {
 public:
  vst3::IBStream* stream() { return &iface_.base; }

 private:
  struct iface {
    vst3::IBStream base;
    memoryStream* owner;
  };
  static memoryStream& self(void* s) { return *static_cast<iface*>(s)->owner; }

  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (!iid) return vst3::kInvalidArgument;
    if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIBStreamIid)) {
      *obj = s;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  // The stream lives on the caller's stack for the duration of the two state calls only.
  static uint32_t addRef(void*) { return 2; }
  static uint32_t release(void*) { return 1; }
  static vst3::tresult read(void* s, void* buffer, int32_t n, int32_t* done) {
    memoryStream& m = self(s);
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    const size_t avail = m.pos_ < m.data_.size() ? m.data_.size() - m.pos_ : 0;
    const size_t count = std::min(avail, static_cast<size_t>(n));
    if (count) std::memcpy(buffer, m.data_.data() + m.pos_, count);
    m.pos_ += count;
    if (done) *done = static_cast<int32_t>(count);
    return vst3::kResultOk;
  }
  static vst3::tresult write(void* s, void* buffer, int32_t n, int32_t* done) {
    memoryStream& m = self(s);
    if (n < 0 || (!buffer && n > 0)) return vst3::kInvalidArgument;
    if (m.data_.size() < m.pos_ + static_cast<size_t>(n)) m.data_.resize(m.pos_ + n);
    if (n) std::memcpy(m.data_.data() + m.pos_, buffer, static_cast<size_t>(n));
    m.pos_ += static_cast<size_t>(n);
    if (done) *done = n;
    return vst3::kResultOk;
  }
  static vst3::tresult seek(void* s, int64_t pos, int32_t mode, int64_t* result) {
    memoryStream& m = self(s);
    int64_t base = 0;
    if (mode == vst3::kIBSeekCur) base = static_cast<int64_t>(m.pos_);
    if (mode == vst3::kIBSeekEnd) base = static_cast<int64_t>(m.data_.size());
    if (base + pos < 0) return vst3::kInvalidArgument;
    m.pos_ = static_cast<size_t>(base + pos);
    if (result) *result = static_cast<int64_t>(m.pos_);
    return vst3::kResultOk;
  }
  static vst3::tresult tell(void* s, int64_t* pos) {
    if (!pos) return vst3::kInvalidArgument;
    *pos = static_cast<int64_t>(self(s).pos_);
    return vst3::kResultOk;
  }

 public:
  void Rewind() { pos_ = 0; }

 private:
  static constexpr vst3::IBStreamVtbl vtbl_{&queryInterface, &addRef, &release, &read,
                                            &write,          &seek,   &tell};
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
  iface iface_{{&vtbl_}, this};
};

struct classAlias {
  const char* alias;
  const char* name;
};
constexpr classAlias kClassAliases[] = {
    {"default", "Quillon"},
    {"shelf", "Quillon"},
    {"0", "Quillon"},
    {"iir", "Quillon (IIR Win32)"},
    {"win32", "Quillon (IIR Win32)"},
    {"iir-win32", "Quillon (IIR Win32)"},
    {"1", "Quillon (IIR Win32)"},
    {"fir", "Quillon (FIR)"},
    {"2", "Quillon (FIR)"},
};

bool parseNumber(const std::string& text, double* value, std::string* rest) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  *rest = end;
  return true;
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Utf8(const vst3::char16* text, size_t width) {
  std::string out;
  for (size_t i = 0; i < width && text[i] != 0; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < width && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string BundleBinary(const std::string& path) {
  std::string bundle = path;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const std::string suffix = ".vst3";
  if (bundle.size() <= suffix.size() ||
      bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return path;
  }
  const size_t slash = bundle.find_last_of('/');
  const std::string base = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
  return bundle + "/Contents/x86_64-linux/" + base.substr(0, base.size() - suffix.size()) + ".so";
}

std::string DefaultModulePath() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.vst3/Quillon.vst3";
}

tessel::Result<std::unique_ptr<Module>> Module::Load(const std::string& path) {
  const std::string binary = BundleBinary(path);
  std::unique_ptr<Module> m(new Module());
  m->path_ = binary;
  m->handle_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m->handle_) {
    const char* why = dlerror();
    return {nullptr, Errorf("cannot load module %s: %s", binary, why ? why : "dlopen failed")};
  }
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m->handle_, "ModuleEntry"));
  m->exit_ = reinterpret_cast<bool (*)()>(dlsym(m->handle_, "ModuleExit"));
  auto getFactory =
      reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(m->handle_, "GetPluginFactory"));
  if (!entry || !m->exit_ || !getFactory) {
    m->exit_ = nullptr;
    return {nullptr, Errorf("module %s is not a VST3 module: it lacks ModuleEntry, ModuleExit "
                            "or GetPluginFactory",
                            binary)};
  }
  if (!entry(m->handle_)) {
    m->exit_ = nullptr;
    return {nullptr, Errorf("module %s: ModuleEntry failed", binary)};
  }
  m->factory_ = getFactory();
  if (!m->factory_) return {nullptr, Errorf("module %s: GetPluginFactory returned null", binary)};
  const int32_t count = m->factory_->vtbl->countClasses(m->factory_);
  for (int32_t i = 0; i < count; ++i) {
    vst3::PClassInfo info{};
    if (m->factory_->vtbl->getClassInfo(m->factory_, i, &info) != vst3::kResultOk) continue;
    ClassEntry c;
    c.index = i;
    c.name = field(info.name, sizeof info.name);
    c.category = field(info.category, sizeof info.category);
    std::memcpy(c.cid, info.cid, sizeof c.cid);
    m->classes_.push_back(c);
  }
  return {std::move(m), {}};
}

Module::~Module() {
  if (factory_) factory_->vtbl->release(factory_);
  if (exit_) exit_();
  if (handle_) dlclose(handle_);
}

tessel::Result<const ClassEntry*> Module::FindClass(const std::string& name) const {
  std::string wanted = Lower(trim(name));
  for (const classAlias& a : kClassAliases) {
    if (wanted == a.alias) wanted = Lower(a.name);
  }
  std::string names;
  for (const ClassEntry& c : classes_) {
    if (c.category != "Audio Module Class") continue;
    if (Lower(c.name) == wanted) return {&c, {}};
    names += (names.empty() ? "" : ", ") + tessel::Quote(c.name);
  }
  return {nullptr, Errorf("module %s has no class %q (it has %s)", path_, name,
                          names.empty() ? std::string("none") : names)};
}

// A component handler that accepts every call: nothing edits parameters while rendering.
struct Instance::Handler {
  vst3::IComponentHandler base{&vtbl};
  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    if (!obj) return vst3::kInvalidArgument;
    *obj = nullptr;
    if (iid && (vst3::iidEqual(iid, vst3::kFUnknownIid) ||
                vst3::iidEqual(iid, vst3::kIComponentHandlerIid))) {
      *obj = s;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  // The instance owns the handler and outlives every reference the module takes.
  static uint32_t addRef(void*) { return 2; }
  static uint32_t release(void*) { return 1; }
  static vst3::tresult edit(void*, vst3::ParamID) { return vst3::kResultOk; }
  static vst3::tresult perform(void*, vst3::ParamID, double) { return vst3::kResultOk; }
  static vst3::tresult restart(void*, int32_t) { return vst3::kResultOk; }
  static constexpr vst3::IComponentHandlerVtbl vtbl{&queryInterface, &addRef, &release, &edit,
                                                    &perform,        &edit,   &restart};
};

tessel::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module,
                                                           const ClassEntry& cls) {
  std::lock_guard<std::mutex> lock(setupMutex());
  const std::string what = tessel::Quote(cls.name);
  vst3::IPluginFactory* factory = module.Factory();
  void* object = nullptr;
  if (factory->vtbl->createInstance(factory, cls.cid, vst3::kIComponentIid.bytes, &object) !=
          vst3::kResultOk ||
      !object) {
    return {nullptr, Errorf("class %s: createInstance failed", what)};
  }
  std::unique_ptr<Instance> in(new Instance());
  in->component_ = static_cast<vst3::IComponent*>(object);
  in->processor_ = query<vst3::IAudioProcessor>(object, vst3::kIAudioProcessorIid);
  in->controller_ = query<vst3::IEditController>(object, vst3::kIEditControllerIid);
  if (!in->processor_) return {nullptr, Errorf("class %s has no audio processor", what)};
  vst3::IComponent* c = in->component_;
  if (c->vtbl->initialize(c, nullptr) != vst3::kResultOk) {
    return {nullptr, Errorf("class %s: initialize failed", what)};
  }
  in->initialized_ = true;
  in->handler_ = std::make_unique<Handler>();
  if (in->controller_) {
    in->controller_->vtbl->setComponentHandler(in->controller_, &in->handler_->base);
    memoryStream state;
    if (c->vtbl->getState(c, state.stream()) == vst3::kResultOk) {
      state.Rewind();
      in->controller_->vtbl->setComponentState(in->controller_, state.stream());
    }
  }

  // One stereo main bus each way, the layout the tool feeds.
  if (c->vtbl->getBusCount(c, vst3::kAudio, vst3::kInput) < 1 ||
      c->vtbl->getBusCount(c, vst3::kAudio, vst3::kOutput) < 1) {
    return {nullptr, Errorf("class %s has no audio input or output", what)};
  }
  vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
  vst3::SpeakerArrangement stereoOut = vst3::SpeakerArr::kStereo;
  if (in->processor_->vtbl->setBusArrangements(in->processor_, &stereo, 1, &stereoOut, 1) !=
      vst3::kResultOk) {
    return {nullptr, Errorf("class %s refuses a stereo input and output", what)};
  }
  if (c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 1) != vst3::kResultOk ||
      c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 1) != vst3::kResultOk) {
    return {nullptr, Errorf("class %s: activateBus failed", what)};
  }
  if (in->processor_->vtbl->canProcessSampleSize(in->processor_, vst3::kSample32) !=
      vst3::kResultOk) {
    return {nullptr, Errorf("class %s cannot process 32-bit samples", what)};
  }

  if (in->controller_) {
    vst3::IEditController* ec = in->controller_;
    const int32_t count = ec->vtbl->getParameterCount(ec);
    for (int32_t i = 0; i < count; ++i) {
      vst3::ParameterInfo info{};
      if (ec->vtbl->getParameterInfo(ec, i, &info) != vst3::kResultOk) continue;
      Parameter p;
      p.id = info.id;
      p.title = Utf8(info.title, 128);
      p.units = Utf8(info.units, 128);
      p.stepCount = info.stepCount;
      p.flags = info.flags;
      p.defaultNormalized = info.defaultNormalizedValue;
      p.minimum = ec->vtbl->normalizedParamToPlain(ec, info.id, 0.0);
      p.maximum = ec->vtbl->normalizedParamToPlain(ec, info.id, 1.0);
      in->parameters_.push_back(p);
    }
  }
  return {std::move(in), {}};
}

Instance::~Instance() {
  std::lock_guard<std::mutex> lock(setupMutex());
  if (started_) {
    processor_->vtbl->setProcessing(processor_, 0);
    component_->vtbl->setActive(component_, 0);
    started_ = false;
  }
  if (initialized_) {
    component_->vtbl->terminate(component_);
  }
  releaseInto(controller_);
  releaseInto(processor_);
  releaseInto(component_);
}

tessel::Result<const Parameter*> Instance::FindParameter(const std::string& name) const {
  const std::string wanted = Lower(trim(name));
  char* end = nullptr;
  const unsigned long id = std::strtoul(wanted.c_str(), &end, 10);
  if (!wanted.empty() && end && *end == 0) {
    for (const Parameter& p : parameters_) {
      if (p.id == id) return {&p, {}};
    }
    return {nullptr, Errorf("unknown parameter id %s", wanted)};
  }
  const Parameter* prefix = nullptr;
  int prefixes = 0;
  for (const Parameter& p : parameters_) {
    const std::string title = Lower(p.title);
    if (title == wanted) return {&p, {}};
    if (!wanted.empty() && title.compare(0, wanted.size(), wanted) == 0) {
      prefix = &p;
      ++prefixes;
    }
  }
  if (prefixes == 1) return {prefix, {}};
  std::string names;
  for (const Parameter& p : parameters_) names += (names.empty() ? "" : ", ") + p.title;
  return {nullptr, Errorf("%s parameter %q (the parameters are %s)",
                          prefixes > 1 ? "ambiguous" : "unknown", name, names)};
}

std::string Instance::Display(const Parameter& p, double normalized) const {
  if (!controller_) return {};
  vst3::String128 text{};
  if (controller_->vtbl->getParamStringByValue(controller_, p.id, normalized, text) !=
      vst3::kResultOk) {
    return {};
  }
  return Utf8(text, 128);
}

double Instance::Normalized(const Parameter& p) const {
  return controller_->vtbl->getParamNormalized(controller_, p.id);
}

double Instance::Plain(const Parameter& p, double normalized) const {
  return controller_->vtbl->normalizedParamToPlain(controller_, p.id, normalized);
}

double Instance::ToNormalized(const Parameter& p, double plain) const {
  return controller_->vtbl->plainParamToNormalized(controller_, p.id, plain);
}

tessel::Result<double> Instance::ParseValue(const Parameter& p, const std::string& input) const {
  const std::string text = trim(input);
  const std::string wanted = Lower(text);
  if (p.stepCount > 0) {
    // Display names first: for a list these are what the host shows.
    int prefixes = 0;
    double prefixValue = 0;
    for (int32_t k = 0; k <= p.stepCount; ++k) {
      const double n = static_cast<double>(k) / p.stepCount;
      const std::string shown = Lower(Display(p, n));
      if (shown.empty()) continue;
      if (shown == wanted) return {n, {}};
      if (!wanted.empty() && shown.compare(0, wanted.size(), wanted) == 0) {
        ++prefixes;
        prefixValue = n;
      }
    }
    if (prefixes == 1) return {prefixValue, {}};
    if (prefixes > 1) return {0, Errorf("%s: %q matches several values", p.title, text)};
  }
  double plain = 0;
  std::string rest;
  if (!parseNumber(text, &plain, &rest)) {
    if (p.stepCount > 0) {
      std::string names;
      for (int32_t k = 0; k <= p.stepCount && k < 40; ++k) {
        names += (k ? ", " : "") + tessel::Quote(Display(p, static_cast<double>(k) / p.stepCount));
      }
      return {0, Errorf("%s: unknown value %q (the values are %s)", p.title, text, names)};
    }
    return {0, Errorf("%s: %q is not a number", p.title, text)};
  }
  rest = Lower(trim(rest));
  if (rest == "k" + Lower(p.units) && !p.units.empty()) {
    plain *= 1000;
  } else if (!rest.empty() && rest != Lower(p.units)) {
    return {0, Errorf("%s: %q is not a number%s", p.title, text,
                      p.units.empty() ? std::string() : " of " + p.units)};
  }
  const double lo = std::min(p.minimum, p.maximum);
  const double hi = std::max(p.minimum, p.maximum);
  if (plain < lo || plain > hi) {
    return {0,
            Errorf("%s: %s is out of range (%s to %s%s)", p.title, text, tessel::FormatShortest(lo),
                   tessel::FormatShortest(hi), p.units.empty() ? std::string() : " " + p.units)};
  }
  if (p.stepCount > 0) {
    // A list or stepped value by number: it must be one of the steps.
    const double n = ToNormalized(p, plain);
    const double step = std::nearbyint(n * p.stepCount);
    if (std::abs(Plain(p, step / p.stepCount) - plain) > 1e-9 * std::max(1.0, std::abs(plain))) {
      return {0, Errorf("%s: %s is not one of its %d steps", p.title, text, p.stepCount + 1)};
    }
    return {step / p.stepCount, {}};
  }
  return {ToNormalized(p, plain), {}};
}

Error Instance::Set(const Parameter& p, double normalized) {
  std::lock_guard<std::mutex> lock(setupMutex());
  if (controller_->vtbl->setParamNormalized(controller_, p.id, normalized) != vst3::kResultOk) {
    return Errorf("%s: the module refused the value %s", p.title,
                  tessel::FormatShortest(normalized));
  }
  return {};
}

Error Instance::Start(double sampleRate, int32_t maxBlock) {
  std::lock_guard<std::mutex> lock(setupMutex());
  vst3::ProcessSetup setup{};
  setup.processMode = vst3::kOffline;
  setup.symbolicSampleSize = vst3::kSample32;
  setup.maxSamplesPerBlock = maxBlock;
  setup.sampleRate = sampleRate;
  if (processor_->vtbl->setupProcessing(processor_, &setup) != vst3::kResultOk) {
    return Errorf("the module refused to process at %s Hz", tessel::FormatShortest(sampleRate));
  }
  processor_->vtbl->getLatencySamples(processor_);
  if (component_->vtbl->setActive(component_, 1) != vst3::kResultOk) {
    return NewError("the module refused to activate");
  }
  started_ = true;
  if (processor_->vtbl->setProcessing(processor_, 1) != vst3::kResultOk) {
    return NewError("the module refused to start processing");
  }
  data_.processMode = vst3::kOffline;
  data_.symbolicSampleSize = vst3::kSample32;
  data_.numInputs = 1;
  data_.numOutputs = 1;
  inputBus_.numChannels = 2;
  inputBus_.channelBuffers32 = inputs_;
  outputBus_.numChannels = 2;
  outputBus_.channelBuffers32 = outputs_;
  data_.inputs = &inputBus_;
  data_.outputs = &outputBus_;
  context_.state = vst3::ProcessContext::kPlaying;
  context_.sampleRate = sampleRate;
  data_.processContext = &context_;
  return {};
}

Error Instance::Process(float* const in[2], float* const out[2], int32_t frames) {
  inputs_[0] = in[0];
  inputs_[1] = in[1];
  outputs_[0] = out[0];
  outputs_[1] = out[1];
  inputBus_.silenceFlags = 0;
  outputBus_.silenceFlags = 0;
  data_.numSamples = frames;
  const vst3::tresult r = processor_->vtbl->process(processor_, &data_);
  context_.projectTimeSamples += frames;
  if (r != vst3::kResultOk) return Errorf("the module's process call failed (result %d)", r);
  return {};
}

void Instance::Stop() {
  std::lock_guard<std::mutex> lock(setupMutex());
  if (!started_) return;
  processor_->vtbl->setProcessing(processor_, 0);
  component_->vtbl->setActive(component_, 0);
  started_ = false;
}

}  // namespace quillon::render
