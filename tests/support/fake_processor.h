// Fake processors for the framework's bridge-side tests, and what they saw. fakeProcessor records
// the component's lifecycle calls and fails or throws on request (registeredFake registers a
// component of one under a handle); ctlProcessor and the processors built on it carry the
// controller-side capabilities (programs, custom and editor state, latency changes) and are made
// through the real creation path by instance; fakeHandler is a host component handler.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "framework/bus.h"
#include "framework/param.h"
#include "framework/processor.h"
#include "framework/state.h"
#include "plugin/callbacks.h"
#include "plugin/component.h"
#include "plugin/handles.h"
#include "plugin/programs.h"
#include "vst3/abi.h"

namespace tessel::plugin::testing {

struct observedCall {
  std::string method;
  std::array<int64_t, 3> ints;
  double f;
};

// What a processor did, kept apart from it so a test can read it after the component (and
// with it the processor) is gone.
struct fakeLog {
  std::vector<std::pair<double, int32_t>> initializations;  // sample rate, block size
  std::vector<bool> activations;
  std::vector<bool> processingSwitches;
  std::vector<observedCall> observed;
  std::vector<std::pair<uint32_t, double>> controllerChanges;
  std::vector<int32_t> appliedPrograms;
  int terminations = 0;
  int processBlocks = 0;
  int latencyNotifiers = 0;

  // The observed calls of one method.
  std::vector<observedCall> calls(const std::string& method) const {
    std::vector<observedCall> out;
    for (const observedCall& c : observed) {
      if (c.method == method) out.push_back(c);
    }
    return out;
  }
};

class fakeProcessor : public Processor,
                      public HostCallObserver,
                      public TerminatingProcessor,
                      public ProcessingStateProcessor {
 public:
  explicit fakeProcessor(std::shared_ptr<fakeLog> log,
                         std::shared_ptr<bus::Configuration> buses =
                             std::make_shared<bus::Configuration>(bus::Stereo()))
      : log_(std::move(log)), buses_(std::move(buses)), params_(param::NewRegistry()) {
    (void)params_->Add(param::New(7, "Gain").Build());
  }

  std::shared_ptr<bus::Configuration> GetBuses() override {
    if (throwInGetBuses) throw std::runtime_error("fake: buses exploded");
    return buses_;
  }
  int32_t GetLatencySamples() override { return latency; }
  std::shared_ptr<param::Registry> GetParameters() override { return params_; }
  int32_t GetTailSamples() override { return tail; }
  Error Initialize(double sampleRate, int32_t maxBlockSize) override {
    log_->initializations.emplace_back(sampleRate, maxBlockSize);
    if (failInitialize) return NewError("fake: cannot initialize");
    return {};
  }
  void ProcessAudio(process::Context&) override { ++log_->processBlocks; }
  Error SetActive(bool active) override {
    log_->activations.push_back(active);
    return {};
  }
  void ObserveHostCall(const HostCall& call) override {
    log_->observed.push_back({std::string(call.Method), call.Int, call.Float});
  }
  Error Terminate() override {
    ++log_->terminations;
    if (failTerminate) return NewError("fake: cannot terminate");
    return {};
  }
  Error SetProcessing(bool processing) override {
    if (failSetProcessing) return NewError("fake: cannot switch processing");
    log_->processingSwitches.push_back(processing);
    return {};
  }

  bool throwInGetBuses = false;
  bool failInitialize = false;
  bool failTerminate = false;
  bool failSetProcessing = false;
  int32_t latency = 0;
  int32_t tail = 0;

 private:
  std::shared_ptr<fakeLog> log_;
  std::shared_ptr<bus::Configuration> buses_;
  std::shared_ptr<param::Registry> params_;
};

// A component over a new fake processor, registered under a fresh handle.
struct registeredFake {
  std::shared_ptr<fakeLog> log = std::make_shared<fakeLog>();
  fakeProcessor* processor = nullptr;
  componentImpl* component = nullptr;
  uint64_t handle = 0;

  explicit registeredFake(std::shared_ptr<bus::Configuration> buses =
                              std::make_shared<bus::Configuration>(bus::Stereo())) {
    auto p = std::make_unique<fakeProcessor>(log, std::move(buses));
    processor = p.get();
    std::unique_ptr<componentImpl> c = newComponent(std::move(p));
    component = c.get();
    auto w = std::make_unique<componentWrapper>();
    w->component = std::move(c);
    handle = registerComponent(std::move(w));
  }
  ~registeredFake() { CoreReleaseComponent(handle); }
  registeredFake(const registeredFake&) = delete;
  registeredFake& operator=(const registeredFake&) = delete;
};

// A processor with a registry the test fills, an observer and controller-change notification.
class ctlProcessor : public Processor,
                     public HostCallObserver,
                     public ControllerParameterProcessor {
 public:
  explicit ctlProcessor(std::shared_ptr<fakeLog> log,
                        std::shared_ptr<bus::Configuration> buses =
                            std::make_shared<bus::Configuration>(bus::Stereo()))
      : log(std::move(log)), buses_(std::move(buses)), params_(param::NewRegistry()) {}

  std::shared_ptr<bus::Configuration> GetBuses() override { return buses_; }
  int32_t GetLatencySamples() override { return latency; }
  std::shared_ptr<param::Registry> GetParameters() override { return params_; }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double, int32_t) override { return {}; }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool) override { return {}; }
  void ObserveHostCall(const HostCall& call) override {
    if (!throwOn.empty() && call.Method == throwOn) throw std::runtime_error("observer exploded");
    log->observed.push_back({std::string(call.Method), call.Int, call.Float});
  }
  void ControllerParameterChanged(uint32_t id, double value) override {
    log->controllerChanges.emplace_back(id, value);
  }

  param::Registry& Params() { return *params_; }

  std::shared_ptr<fakeLog> log;
  int32_t latency = 0;
  // The observer throws on this method (a processor fault inside a host call).
  std::string throwOn;

 private:
  std::shared_ptr<bus::Configuration> buses_;
  std::shared_ptr<param::Registry> params_;
};

// Parameters 0 "Gain" (continuous 0..10 dB, default 5) and 1 "Mode" (a three-entry list).
inline void addTwoParameters(param::Registry& r) {
  (void)r.Add(param::New(0, "Gain").Range(0, 10).Unit("dB").Default(5).Build(),
              param::Choice(1, "Mode", {{0, "A", {}}, {1, "B", {}}, {2, "C", {}}}).Build());
}

// Offers a program list over the parameters of ctlProcessor.
class programProcessor : public ctlProcessor, public FactoryProgramProvider {
 public:
  using ctlProcessor::ctlProcessor;
  FactoryProgramList FactoryPrograms() override { return list; }
  void ApplyFactoryProgram(int32_t index) override {
    log->appliedPrograms.push_back(index);
    // The program parameter as the processor sees it while loading: still the old program.
    const param::Parameter* selector = Params().Get(list.ParameterID);
    programAtApply.push_back(selector ? selector->GetNormalized() : -1);
  }

  FactoryProgramList list{7, "Bank", 5, {"Default", "Bright", "Dark"}, 0};
  std::vector<double> programAtApply;
};

// Keeps an opaque custom block; its latency is the block's length. Loading accepts a block that
// starts with 'C' and fails on any other (leaving the block as it was).
class statefulProcessor : public ctlProcessor,
                          public StatefulProcessor,
                          public LatencyChangeProcessor {
 public:
  using ctlProcessor::ctlProcessor;
  int32_t GetLatencySamples() override { return static_cast<int32_t>(custom.size()); }
  Error SaveCustomState(state::Writer& w) override { return state::WriteAll(w, custom); }
  Error LoadCustomState(state::Reader& r) override {
    std::vector<uint8_t> got;
    uint8_t buf[512];
    for (;;) {
      Result<size_t> n = r.Read(buf);
      got.insert(got.end(), buf, buf + n.value);
      if (Is(n.err, Error(state::ErrEOF))) break;
      if (n.err) return n.err;
    }
    if (got.empty() || got[0] != 'C') return NewError("custom: bad block");
    custom = std::move(got);
    return {};
  }
  void SetLatencyChangeNotifier(LatencyChangeNotifier notify) override {
    ++log->latencyNotifiers;
    notifier = std::move(notify);
  }

  std::vector<uint8_t> custom{'C', '1'};
  LatencyChangeNotifier notifier;
};

// Keeps a controller state apart from the component state.
class editorStateProcessor : public ctlProcessor, public EditorStateProvider {
 public:
  using ctlProcessor::ctlProcessor;
  Error SaveEditorState(state::Writer& w) override { return state::WriteAll(w, editorState); }
  Error LoadEditorState(state::Reader& r) override {
    std::vector<uint8_t> got(64);
    Result<size_t> n = r.Read(got);
    if (n.err && !Is(n.err, Error(state::ErrEOF))) return n.err;
    got.resize(n.value);
    if (got == std::vector<uint8_t>{'b', 'a', 'd'}) return NewError("editor: bad state");
    editorState = std::move(got);
    return {};
  }
  std::vector<uint8_t> editorState{'e', 'd'};
};

// An instance made as the factory makes one (programs, latency notifier, registration), without
// a host-facing object. Released at the end of the test.
struct instance {
  std::shared_ptr<fakeLog> log = std::make_shared<fakeLog>();
  uint64_t handle = 0;

  // Creates an instance of P(log, args...), after prepare(P&) ran on the processor.
  template <class P, class Prepare, class... Args>
  static std::unique_ptr<instance> make(Prepare&& prepare, Args&&... args) {
    auto inst = std::make_unique<instance>();
    auto p = std::make_unique<P>(inst->log, std::forward<Args>(args)...);
    prepare(*p);
    inst->processor = p.get();
    inst->handle = createInstance(std::move(p));
    if (!inst->handle) return nullptr;
    return inst;
  }

  ~instance() {
    if (handle) CoreReleaseComponent(handle);
  }

  template <class P>
  P& proc() {
    return *static_cast<P*>(processor);
  }
  componentImpl& impl() {
    componentRef ref = getComponent(handle);
    return ref.component();
  }
  componentWrapper& wrapper() {
    componentRef ref = getComponent(handle);
    return *ref.wrapper();
  }

  Processor* processor = nullptr;
};

// A host component handler counting its references and calls; optionally answers
// IComponentHandler2 with a setDirty result of the test's choosing.
class fakeHandler {
 public:
  explicit fakeHandler(bool withHandler2 = false, bool withMethods = true)
      : withHandler2_(withHandler2) {
    iface_.base.vtbl = withMethods ? &vtbl_ : &bareVtbl_;
    iface_.owner = this;
    iface2_.base.vtbl = &vtbl2_;
    iface2_.owner = this;
  }
  fakeHandler(const fakeHandler&) = delete;
  fakeHandler& operator=(const fakeHandler&) = delete;

  vst3::IComponentHandler* get() { return &iface_.base; }

  std::atomic<int32_t> refs{1};
  int queries = 0;
  std::vector<std::string> calls;  // "begin 3", "perform 3 0.5", "end 3", "restart 8", "dirty 1"
  vst3::tresult dirtyResult = vst3::kResultOk;

 private:
  struct iface {
    vst3::IComponentHandler base;
    fakeHandler* owner;
  };
  struct iface2 {
    vst3::IComponentHandler2 base;
    fakeHandler* owner;
  };
  static fakeHandler& self(void* s) { return *static_cast<iface*>(s)->owner; }
  static fakeHandler& self2(void* s) { return *static_cast<iface2*>(s)->owner; }

  static vst3::tresult query(void* s, const char* iid, void** obj) {
    fakeHandler& h = self(s);
    ++h.queries;
    *obj = nullptr;
    if (h.withHandler2_ && vst3::iidEqual(iid, vst3::kIComponentHandler2Iid)) {
      *obj = &h.iface2_;
      ++h.refs;
      return vst3::kResultOk;
    }
    return vst3::kNoInterface;
  }
  static vst3::uint32 addRef(void* s) { return static_cast<vst3::uint32>(++self(s).refs); }
  static vst3::uint32 release(void* s) { return static_cast<vst3::uint32>(--self(s).refs); }
  static vst3::tresult beginEdit(void* s, vst3::ParamID id) {
    self(s).calls.push_back("begin " + std::to_string(id));
    return vst3::kResultOk;
  }
  static vst3::tresult performEdit(void* s, vst3::ParamID id, vst3::ParamValue v) {
    self(s).calls.push_back("perform " + std::to_string(id) + " " + std::to_string(v));
    return vst3::kResultOk;
  }
  static vst3::tresult endEdit(void* s, vst3::ParamID id) {
    self(s).calls.push_back("end " + std::to_string(id));
    return vst3::kResultOk;
  }
  static vst3::tresult restart(void* s, vst3::int32 flags) {
    self(s).calls.push_back("restart " + std::to_string(flags));
    return vst3::kResultOk;
  }
  static vst3::tresult query2(void* s, const char* iid, void** obj) {
    return query(&self2(s).iface_, iid, obj);
  }
  static vst3::uint32 addRef2(void* s) { return static_cast<vst3::uint32>(++self2(s).refs); }
  static vst3::uint32 release2(void* s) { return static_cast<vst3::uint32>(--self2(s).refs); }
  static vst3::tresult setDirty(void* s, vst3::TBool state) {
    fakeHandler& h = self2(s);
    h.calls.push_back("dirty " + std::to_string(state));
    return h.dirtyResult;
  }

  static constexpr vst3::IComponentHandlerVtbl vtbl_{&query,       &addRef,  &release, &beginEdit,
                                                     &performEdit, &endEdit, &restart};
  // A handler whose table has the reference methods only.
  static constexpr vst3::IComponentHandlerVtbl bareVtbl_{&query,  &addRef, &release, nullptr,
                                                         nullptr, nullptr, nullptr};
  static constexpr vst3::IComponentHandler2Vtbl vtbl2_{&query2, &addRef2, &release2, &setDirty,
                                                       nullptr, nullptr,  nullptr};

  bool withHandler2_;
  iface iface_{};
  iface2 iface2_{};
};

// A UTF-16 field holding text (ASCII only), zero-terminated.
inline std::vector<vst3::char16> field(const std::string& ascii) {
  std::vector<vst3::char16> f(ascii.begin(), ascii.end());
  f.push_back(0);
  return f;
}

}  // namespace tessel::plugin::testing
