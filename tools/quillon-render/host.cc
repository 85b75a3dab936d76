// Loading the module and driving one instance of a class through its method tables.
#include "host.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/format.h"
#include "vst3host/text.h"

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

// A short name for a class. The alias must be in lower case, because FindClass() lowers the user's
// text before comparing; the class name may be in any case.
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

// Splits a text into its leading number and whatever follows: "3.5 kHz" gives 3.5 and " kHz". It
// fails without touching the outputs when there is no number, when it is out of a double's range
// such as "1e400", or when it is "inf" or "nan".
bool parseNumber(const std::string& text, double* value, std::string* rest) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod leaves errno alone on success, so a stale ERANGE would otherwise reject a good number.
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

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// An unset or empty HOME falls back to the current folder.
std::string DefaultModulePath() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.vst3/Quillon.vst3";
}

tessel::Result<std::unique_ptr<Module>> Module::Load(const std::string& path) {
  const std::string binary = vst3host::BundleBinary(path);
  auto opened = vst3host::Module::Open(binary, vst3host::Binding::Now);
  if (opened.err) {
    if (tessel::Is(opened.err, vst3host::ErrNotAModule)) {
      return {nullptr, Errorf("module %s is not a VST3 module: it lacks ModuleEntry, ModuleExit "
                              "or GetPluginFactory",
                              binary)};
    }
    return {nullptr, Errorf("cannot load module %s: %s", binary, opened.err.Text())};
  }
  std::unique_ptr<Module> m(new Module());
  m->module_ = std::move(opened.value);
  // The module's entry function has to succeed before its factory may be asked for.
  if (!m->module_->Entry()) return {nullptr, Errorf("module %s: ModuleEntry failed", binary)};
  m->factory_ = vst3host::Ref<vst3::IPluginFactory>(m->module_->GetPluginFactory());
  if (!m->factory_) return {nullptr, Errorf("module %s: GetPluginFactory returned null", binary)};
  // The list is read once and kept. FindClass() hands out pointers into it, so they are good for
  // as long as this Module lives.
  m->classes_ = vst3host::Classes(m->factory_.get());
  return {std::move(m), {}};
}

Module::~Module() {
  // The factory goes before ModuleExit and dlclose.
  factory_.reset();
}

// Resolves an alias first, then compares class names without regard to case: " IIR " becomes
// "iir", then "quillon (iir win32)". No class name in the table is itself an alias, so going on
// through the loop after a match changes nothing more.
tessel::Result<const ClassEntry*> Module::FindClass(const std::string& name) const {
  std::string wanted = Lower(trim(name));
  for (const classAlias& a : kClassAliases) {
    if (wanted == a.alias) wanted = Lower(a.name);
  }
  std::string names;
  for (const ClassEntry& c : classes_) {
    // A factory may also list classes that are not audio processors, such as edit controllers.
    // They are neither matched nor named in the error.
    if (c.category != "Audio Module Class") continue;
    if (Lower(c.name) == wanted) return {&c, {}};
    names += (names.empty() ? "" : ", ") + tessel::Quote(c.name);
  }
  return {nullptr, Errorf("module %s has no class %q (it has %s)", Path(), name,
                          names.empty() ? std::string("none") : names)};
}

// A component handler that accepts every call: nothing edits parameters while rendering.
struct Instance::Handler {
  // The module sees only this member, whose first field is the pointer to the method table, as the
  // VST3 binary interface expects. The functions below use no other state, so one constant table
  // serves all handlers.
  vst3::IComponentHandler base{&vtbl};
  static vst3::tresult queryInterface(void* s, const char* iid, void** obj) {
    // The result is cleared before the test, so a caller asking for an unknown interface finds
    // null there.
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
  // The order is fixed by the interface: beginEdit, performEdit, endEdit, restartComponent after
  // the three base methods. `edit` stands in the table twice because beginEdit and endEdit have
  // the same signature.
  static constexpr vst3::IComponentHandlerVtbl vtbl{&queryInterface, &addRef, &release, &edit,
                                                    &perform,        &edit,   &restart};
};

// Takes the component from creation to a state where Start() can set it up: initialized, connected
// to the handler, with one active stereo bus each way and 32-bit samples agreed.
tessel::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module,
                                                           const ClassEntry& cls) {
  std::lock_guard<std::mutex> lock(setupMutex());
  const std::string what = tessel::Quote(cls.name);
  vst3::IPluginFactory* factory = module.Factory();
  auto plugin = vst3host::CreatePlugin(factory, cls.cid);
  if (plugin.err) return {nullptr, Errorf("class %s: createInstance failed", what)};
  std::unique_ptr<Instance> in(new Instance());
  in->plugin_ = std::move(plugin.value);
  // These raw pointers are shorthands for the references that plugin_ holds; they are valid only
  // as long as it keeps them.
  in->component_ = in->plugin_.component.get();
  in->processor_ = in->plugin_.processor.get();
  in->controller_ = in->plugin_.controller.get();
  if (!in->processor_) return {nullptr, Errorf("class %s has no audio processor", what)};
  vst3::IComponent* c = in->component_;
  if (c->vtbl->initialize(c, nullptr) != vst3::kResultOk) {
    return {nullptr, Errorf("class %s: initialize failed", what)};
  }
  // Tells the destructor that terminate is due; it must not be called on a component that never
  // initialized.
  in->initialized_ = true;
  in->handler_ = std::make_unique<Handler>();
  if (in->controller_) {
    in->controller_->vtbl->setComponentHandler(in->controller_, &in->handler_->base);
    // A controller that cannot take the state keeps its defaults, as in a DAW.
    (void)vst3host::TransferState(c, in->controller_);
  }

  // One stereo main bus each way, the layout the tool feeds.
  if (c->vtbl->getBusCount(c, vst3::kAudio, vst3::kInput) < 1 ||
      c->vtbl->getBusCount(c, vst3::kAudio, vst3::kOutput) < 1) {
    return {nullptr, Errorf("class %s has no audio input or output", what)};
  }
  // Two variables because the call takes pointers to non-const arrangements, one for each
  // direction.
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

  // Without a controller the list stays empty and FindParameter() finds nothing. A Parameter of
  // this instance therefore implies a controller, on which Normalized(), Plain(), ToNormalized()
  // and Set() rely.
  if (in->controller_) in->parameters_ = vst3host::Parameters(in->controller_);
  return {std::move(in), {}};
}

// Undoes the life cycle in reverse: processing off, inactive, terminated, then released. The first
// two steps are written out because Stop() would lock the same mutex again.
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
  // Under the lock too: the last release ends the module's instance.
  plugin_.controller.reset();
  plugin_.processor.reset();
  plugin_.component.reset();
}

// Text that is a whole decimal number is taken as a parameter id and never tried as a title. Other
// text matches a full title first, then a prefix if just one title begins with it. The pointer
// returned leads into parameters_ and lives as long as the instance.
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
    // An exact title wins even after prefixes were counted. With the titles "Low Freq" and "Low",
    // the text "low" finds the second and is not ambiguous.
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

// Gives an empty string when there is no controller or it has no text for the value; ParseValue()
// skips such steps.
std::string Instance::Display(const Parameter& p, double normalized) const {
  if (!controller_) return {};
  vst3::String128 text{};
  if (controller_->vtbl->getParamStringByValue(controller_, p.id, normalized, text) !=
      vst3::kResultOk) {
    return {};
  }
  return vst3host::Utf8(text, 128);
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

// Turns the user's text into a normalized value from 0 to 1. Stepped parameters try the names of
// their steps first; after that the text is read as a plain number with an optional unit.
tessel::Result<double> Instance::ParseValue(const Parameter& p, const std::string& input) const {
  const std::string text = trim(input);
  const std::string wanted = Lower(text);
  if (p.stepCount > 0) {
    // Display names first: for a list these are what the host shows.
    int prefixes = 0;
    double prefixValue = 0;
    for (int32_t k = 0; k <= p.stepCount; ++k) {
      // Step k of a stepped parameter lies at k / stepCount: a stepCount of 2 means three values,
      // 0, 0.5 and 1.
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
    // Ambiguity ends the search here, so a number that begins several displayed values is an error
    // and is not tried as a plain value.
    if (prefixes > 1) return {0, Errorf("%s: %q matches several values", p.title, text)};
  }
  double plain = 0;
  std::string rest;
  if (!parseNumber(text, &plain, &rest)) {
    if (p.stepCount > 0) {
      std::string names;
      // The list is cut at 40 names to keep the message readable for parameters with many steps.
      for (int32_t k = 0; k <= p.stepCount && k < 40; ++k) {
        names += (k ? ", " : "") + tessel::Quote(Display(p, static_cast<double>(k) / p.stepCount));
      }
      return {0, Errorf("%s: unknown value %q (the values are %s)", p.title, text, names)};
    }
    return {0, Errorf("%s: %q is not a number", p.title, text)};
  }
  rest = Lower(trim(rest));
  // A unit with "k" before it counts in thousands: for a parameter in Hz, "3.5 kHz" leaves "khz"
  // and gives 3500. A parameter without units accepts no suffix at all, not even "k".
  if (rest == "k" + Lower(p.units) && !p.units.empty()) {
    plain *= 1000;
  } else if (!rest.empty() && rest != Lower(p.units)) {
    return {0, Errorf("%s: %q is not a number%s", p.title, text,
                      p.units.empty() ? std::string() : " of " + p.units)};
  }
  // The limits are sorted first, so a parameter whose range runs downwards is checked correctly.
  // The check comes after the thousands are applied and is in plain units.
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
    // The nearest step is converted back and must give the number that was typed, within rounding.
    // If steps 0 to 4 map evenly, 3 becomes 0.75 and is accepted, while 2.5 rounds to step 2,
    // converts back to 2 and is refused.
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

// VST3 fixes the order: the setup is given while the component is inactive, then it is activated,
// then processing is switched on. maxBlock is the largest block the module prepares for, so later
// Process() calls must stay within it.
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
  // Set before processing is switched on, so that Stop() or the destructor deactivates the
  // component even if the next call fails.
  started_ = true;
  if (processor_->vtbl->setProcessing(processor_, 1) != vst3::kResultOk) {
    return NewError("the module refused to start processing");
  }
  data_.processMode = vst3::kOffline;
  data_.symbolicSampleSize = vst3::kSample32;
  data_.numInputs = 1;
  data_.numOutputs = 1;
  inputBus_.numChannels = 2;
  // The buses point to the instance's own arrays, so Process() has only to put the caller's
  // channel pointers there for each block.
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

// Needs a successful Start(). It takes no lock, so workers can render with separate instances at
// the same time.
Error Instance::Process(float* const in[2], float* const out[2], int32_t frames) {
  inputs_[0] = in[0];
  inputs_[1] = in[1];
  outputs_[0] = out[0];
  outputs_[1] = out[1];
  // The flags are cleared for each block: no input channel is declared silent, and what the module
  // may have set for the last output does not linger.
  inputBus_.silenceFlags = 0;
  outputBus_.silenceFlags = 0;
  data_.numSamples = frames;
  const vst3::tresult r = processor_->vtbl->process(processor_, &data_);
  // The position moves after the call, because the module must see the time of the block's first
  // sample: with blocks of 512 frames it grows by 512 from one call to the next.
  context_.projectTimeSamples += frames;
  if (r != vst3::kResultOk) return Errorf("the module's process call failed (result %d)", r);
  return {};
}

// Does nothing unless started, so it may be called twice; the destructor then goes straight on to
// terminate.
void Instance::Stop() {
  std::lock_guard<std::mutex> lock(setupMutex());
  if (!started_) return;
  processor_->vtbl->setProcessing(processor_, 0);
  component_->vtbl->setActive(component_, 0);
  started_ = false;
}

}  // namespace quillon::render
