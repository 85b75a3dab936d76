// Fuzz target: random sequences of host calls on a plug view (attach, remove, frames, sizes,
// scale, input, run-loop ticks, extra references, late ticks on stale timers, the last release)
// interleaved with the editor's own requests (timers started and stopped, resizes, edits). No
// sequence may crash or leak; once the view is released every timer is off the run loop, every
// host object has its references back, each accepted attach was matched by one Remove, and the
// view's size was always positive.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../host/view_objects.h"
#include "bridge/component.h"
#include "framework/processor.h"
#include "plugin/callbacks.h"
#include "plugin/editor.h"
#include "plugin/handles.h"

namespace {

using namespace tessel;
using namespace tessel::plugin;

constexpr uint32_t kLevel = 1;

// The work one input may cause: every run-loop fire ticks every live timer and each tick's three
// edits are kept by the test handler, so starts times fires grows without bound (an input of
// 2,300 starts and 800 fires took 10 s and 1.7 GB). With these two limits an input makes at most
// 32 x 256 ticks.
constexpr size_t kMaxTimerStarts = 32;  // per sequence, that is per view
constexpr int kMaxFires = 256;          // run-loop fires and stale handlers' ticks per sequence

void require(bool ok) {
  if (!ok) std::abort();
}

// Reads the input one byte at a time; 0 once it is used up.
struct byteReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
  int32_t coordinate() { return static_cast<int32_t>(static_cast<int8_t>(next())) * 37; }
};

// What the editor did and what it is told to do next.
struct editorState {
  EditorContext context;
  std::vector<EditorTimerStop> stops;
  int fires = 0;
  int attaches = 0;  // accepted ones
  int removes = 0;
  bool failNextAttach = false;
  bool failNextResize = false;
  bool stopInTick = false;
};

class fuzzEditor final : public EditorView,
                         public ResizableEditor,
                         public ScalableEditor,
                         public EditorInput {
 public:
  explicit fuzzEditor(editorState& state) : s_(state) {}
  Error Attach(EditorPlatform, uintptr_t) override {
    startTimer(std::chrono::milliseconds(16));
    if (s_.failNextAttach) {
      s_.failNextAttach = false;
      return NewError("fuzz: no window");
    }
    ++s_.attaches;
    return {};
  }
  EditorSize InitialSize() override { return {200, 100}; }
  void Remove() override { ++s_.removes; }
  Error Resize(EditorSize size) override {
    require(size.Width > 0 && size.Height > 0);
    if (!s_.failNextResize) return {};
    s_.failNextResize = false;
    return NewError("fuzz: refused");
  }
  bool SupportsPlatform(EditorPlatform platform) override {
    return platform == tessel::PlatformX11;
  }
  EditorSize ConstrainSize(EditorSize size) override {
    return {size.Width < 50 ? 50 : size.Width, size.Height};
  }
  Error SetScaleFactor(float factor) override {
    require(factor > 0);
    return {};
  }
  void OnFocus(bool) override {}
  bool OnKey(EditorKey, bool down) override { return down; }
  bool OnWheel(float distance) override { return distance > 0; }

  void startTimer(std::chrono::nanoseconds interval) {
    if (s_.stops.size() >= kMaxTimerStarts) return;
    Result<EditorTimerStop> t = s_.context.StartTimer(interval, [this] { tick(); });
    if (t.ok()) s_.stops.push_back(t.value);
  }

 private:
  void tick() {
    (void)s_.context.Parameters.BeginEdit(kLevel);
    (void)s_.context.Parameters.PerformEdit(kLevel, 0.5);
    (void)s_.context.Parameters.EndEdit(kLevel);
    if (s_.stopInTick && !s_.stops.empty()) {
      s_.stopInTick = false;
      EditorTimerStop stop = s_.stops.back();
      stop();
    }
  }

  editorState& s_;
};

class fuzzProcessor final : public Processor, public EditorProvider {
 public:
  explicit fuzzProcessor(editorState& state) : state_(state), base_(NewBaseProcessor()) {
    (void)base_.Parameters().Add(param::New(kLevel, "Level").Build());
  }
  std::shared_ptr<bus::Configuration> GetBuses() override { return base_.GetBuses(); }
  int32_t GetLatencySamples() override { return 0; }
  std::shared_ptr<param::Registry> GetParameters() override { return base_.GetParameters(); }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double rate, int32_t block) override { return base_.Initialize(rate, block); }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool active) override { return base_.SetActive(active); }
  std::unique_ptr<EditorView> CreateEditor(const EditorContext& context) override {
    state_.context = context;
    auto editor = std::make_unique<fuzzEditor>(state_);
    editor_ = editor.get();
    return editor;
  }
  fuzzEditor* editor_ = nullptr;

 private:
  editorState& state_;
  BaseProcessor base_;
};

// One instance for the whole run, with its host objects.
struct fuzzHost {
  editorState state;
  testhost::RunLoop loop;
  testhost::PlugFrame frame{&loop};
  testhost::PlugFrame bareFrame;  // answers no run loop
  fuzzProcessor* processor = nullptr;
  vst3::FUnknown* object = nullptr;
  vst3::IEditController* controller = nullptr;

  fuzzHost() {
    auto p = std::make_unique<fuzzProcessor>(state);
    processor = p.get();
    object = bridge::newComponentObject(createInstance(std::move(p)));
    require(object != nullptr);
    void* c = nullptr;
    require(object->vtbl->queryInterface(object, vst3::kIEditControllerIid.bytes, &c) ==
            vst3::kResultOk);
    controller = static_cast<vst3::IEditController*>(c);
  }
};

fuzzHost& host() {
  static auto* h = new fuzzHost();
  return *h;
}

void runSequence(byteReader& in) {
  fuzzHost& h = host();
  editorState& s = h.state;
  s = editorState{};
  // Fresh recorders for each sequence, so that nothing piles up over a run.
  h.loop.registrations.clear();
  h.loop.unregistrations.clear();
  testhost::ComponentHandler handler;
  h.controller->vtbl->setComponentHandler(h.controller, handler.handler());
  vst3::IPlugView* view = h.controller->vtbl->createView(h.controller, vst3::kEditor);
  require(view != nullptr);
  uint32_t extraRefs = 0;
  std::vector<vst3::ITimerHandler*> stale;  // handlers the "host" keeps after unregistering
  const char* const types[] = {vst3::kPlatformTypeX11EmbedWindowID, vst3::kPlatformTypeHWND,
                               nullptr};
  h.frame.answer = vst3::kResultOk;

  while (in.more()) {
    const uint8_t op = in.next();
    switch (op % 16) {
      case 0: {
        s.failNextAttach = (op & 0x10) != 0;
        const uint8_t parent = in.next();
        view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t{parent}),
                             types[in.next() % 3]);
        break;
      }
      case 1:
        view->vtbl->removed(view);
        break;
      case 2: {
        testhost::PlugFrame* frames[] = {&h.frame, &h.bareFrame, nullptr};
        testhost::PlugFrame* f = frames[in.next() % 3];
        view->vtbl->setFrame(view, f ? f->frame() : nullptr);
        break;
      }
      case 3: {
        s.failNextResize = (op & 0x10) != 0;
        vst3::ViewRect r{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        view->vtbl->onSize(view, (op & 0x20) ? nullptr : &r);
        break;
      }
      case 4: {
        vst3::ViewRect r{in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
        view->vtbl->checkSizeConstraint(view, &r);
        break;
      }
      case 5: {
        void* obj = nullptr;
        if (view->vtbl->queryInterface(view, vst3::kIPlugViewContentScaleSupportIid.bytes, &obj) ==
            vst3::kResultOk) {
          auto* scale = static_cast<vst3::IPlugViewContentScaleSupport*>(obj);
          scale->vtbl->setContentScaleFactor(scale, static_cast<int8_t>(in.next()) / 16.0f);
          scale->vtbl->release(scale);
        }
        break;
      }
      case 6:
        view->vtbl->onKeyDown(view, in.next(), static_cast<int16_t>(in.next() % 80), 0);
        view->vtbl->onKeyUp(view, 0, 0, 0);
        view->vtbl->onWheel(view, static_cast<int8_t>(in.next()) / 8.0f);
        view->vtbl->onFocus(view, op & 0x10);
        break;
      case 7:
        s.stopInTick = (op & 0x10) != 0;
        if (s.fires < kMaxFires) {
          ++s.fires;
          h.loop.Fire();
        }
        break;
      case 8:
        if (h.processor->editor_) {
          h.processor->editor_->startTimer(std::chrono::nanoseconds(in.next() * 250000 - 1));
        }
        break;
      case 9:
        if (!s.stops.empty()) {
          EditorTimerStop stop = s.stops[in.next() % s.stops.size()];
          stop();
        }
        break;
      case 10:
        h.frame.answer = (op & 0x10) ? vst3::kResultFalse : vst3::kResultOk;
        (void)s.context.RequestResize({in.coordinate(), in.coordinate()});
        break;
      case 11:
        (void)s.context.Parameters.PerformEdit(in.next() % 3, in.next() / 100.0);
        (void)s.context.MarkDirty();
        break;
      case 12:
        view->vtbl->addRef(view);
        ++extraRefs;
        break;
      case 13:
        if (extraRefs > 0) {
          view->vtbl->release(view);
          --extraRefs;
        }
        break;
      case 14:
        if (!h.loop.timers.empty()) {
          vst3::ITimerHandler* t = h.loop.timers[in.next() % h.loop.timers.size()].handler;
          t->vtbl->addRef(t);
          stale.push_back(t);
        }
        break;
      case 15:
        for (vst3::ITimerHandler* t : stale) {
          if (s.fires >= kMaxFires) break;
          ++s.fires;
          t->vtbl->onTimer(t);
        }
        break;
    }
    vst3::ViewRect r{};
    require(view->vtbl->getSize(view, &r) == vst3::kResultOk);
    require(int64_t{r.right} - r.left > 0 && int64_t{r.bottom} - r.top > 0);
  }

  while (extraRefs-- > 0) view->vtbl->release(view);
  require(view->vtbl->release(view) == 0);
  h.processor->editor_ = nullptr;
  // A stale handler's late tick does nothing once its view is gone.
  for (vst3::ITimerHandler* t : stale) {
    t->vtbl->onTimer(t);
    t->vtbl->release(t);
  }
  for (EditorTimerStop& stop : s.stops) stop();
  require(h.loop.timers.empty());
  require(h.loop.refs.load() == 1);
  require(h.frame.refs.load() == 1 && h.bareFrame.refs.load() == 1);
  require(s.attaches == s.removes);
  void* obj = nullptr;
  require(h.object->vtbl->queryInterface(h.object, vst3::kFUnknownIid.bytes, &obj) ==
          vst3::kResultOk);
  require(h.object->vtbl->release(h.object) == 2);  // the host's two references, no view's
  h.controller->vtbl->setComponentHandler(h.controller, nullptr);
  require(handler.refs.load() == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  byteReader in{data, size};
  runSequence(in);
  return 0;
}
