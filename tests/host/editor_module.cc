// A module with one class whose processor offers a small editor, so the test host can drive a
// plug view through the exports as a host does. The editor shows what reached it through the
// host's own objects: each timer tick is one parameter gesture at the component handler, a
// content scale asks the frame for the scaled size, and a handled key is reported as handled.
#include <chrono>
#include <cmath>
#include <memory>

#include "framework/plugin.h"
#include "framework/processor.h"
#include "plugin/editor.h"

namespace {

using namespace tessel;
using namespace tessel::plugin;

// The processor registers its parameter under this id and the editor's gestures name it, so both
// must keep using the same constant.
constexpr uint32_t kLevel = 1;
// Serves as the opening size, the smallest size allowed and the base for scaling.
constexpr EditorSize kSize{320, 200};

class probeEditor final : public EditorView,
                          public ResizableEditor,
                          public ScalableEditor,
                          public EditorInput {
 public:
  explicit probeEditor(const EditorContext& context) : context_(context) {}
  ~probeEditor() override { stopTick(); }

  // If the timer cannot start, the error goes back and stop_ stays empty, so a later stopTick does
  // nothing. The callback captures this, so the timer must be stopped before the editor is
  // destroyed.
  Error Attach(EditorPlatform, uintptr_t) override {
    Result<EditorTimerStop> timer = context_.StartTimer(std::chrono::milliseconds(16), [this] {
      // The value grows by 0.1 per tick, 0.1 on the first and 0.2 on the second, so successive
      // gestures can be told apart.
      ++ticks_;
      (void)context_.Parameters.BeginEdit(kLevel);
      (void)context_.Parameters.PerformEdit(kLevel, ticks_ / 10.0);
      (void)context_.Parameters.EndEdit(kLevel);
    });
    if (timer.err) return timer.err;
    stop_ = timer.value;
    return {};
  }
  EditorSize InitialSize() override { return kSize; }
  void Remove() override { stopTick(); }
  Error Resize(EditorSize) override { return {}; }
  bool SupportsPlatform(EditorPlatform platform) override {
    return platform == tessel::PlatformX11;
  }

  // Each side is clamped separately: 100 by 500 becomes 320 by 500.
  EditorSize ConstrainSize(EditorSize size) override {
    return {std::max(size.Width, kSize.Width), std::max(size.Height, kSize.Height)};
  }
  // Scales the base size and not the current one, so repeated calls do not compound: a factor of
  // 1.5 asks for 480 by 300. The outcome of the frame request is returned as the result.
  Error SetScaleFactor(float factor) override {
    return context_.RequestResize({static_cast<int32_t>(std::lround(kSize.Width * factor)),
                                   static_cast<int32_t>(std::lround(kSize.Height * factor))});
  }

  void OnFocus(bool) override {}
  // The second argument is ignored, so the answer depends on the character alone.
  bool OnKey(EditorKey key, bool) override { return key.Character == u'a'; }
  bool OnWheel(float) override { return false; }

 private:
  // Clearing stop_ after the call makes this repeatable: Remove followed by the destructor stops
  // the timer once.
  void stopTick() {
    if (stop_) stop_();
    stop_ = nullptr;
  }

  EditorContext context_;
  EditorTimerStop stop_;
  int ticks_ = 0;
};

class probeProcessor final : public Processor, public EditorProvider {
 public:
  // The parameter is added during construction, so it is in the registry before Initialize or
  // CreateEditor can be called.
  probeProcessor() : base_(NewBaseProcessor()) {
    (void)base_.Parameters().Add(param::New(kLevel, "Level").Build());
  }
  std::shared_ptr<bus::Configuration> GetBuses() override { return base_.GetBuses(); }
  int32_t GetLatencySamples() override { return 0; }
  std::shared_ptr<param::Registry> GetParameters() override { return base_.GetParameters(); }
  int32_t GetTailSamples() override { return 0; }
  Error Initialize(double sampleRate, int32_t maxBlockSize) override {
    return base_.Initialize(sampleRate, maxBlockSize);
  }
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool active) override { return base_.SetActive(active); }
  std::unique_ptr<EditorView> CreateEditor(const EditorContext& context) override {
    return std::make_unique<probeEditor>(context);
  }

 private:
  BaseProcessor base_;
};

class probePlugin final : public Plugin {
 public:
  std::unique_ptr<Processor> CreateProcessor() override {
    return std::make_unique<probeProcessor>();
  }
  Info GetInfo() const override {
    Info info;
    info.ID = "org.example.editor-probe";
    info.CID = {0xED, 0x17, 0x0B, 0x9B, 0xE0, 0x0B, 0x4E, 0x01,
                0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    info.Name = "Editor Probe";
    return info;
  }
};

// The constructor attribute runs this while the module is being loaded, so the product is
// registered before a host can call an export.
__attribute__((constructor)) void registerProbe() {
  MustRegister([] {
    Product product;
    product.Name = "Editor Probe";
    product.Factory.Vendor = "Probe Vendor";
    product.Classes = {std::make_shared<probePlugin>()};
    return product;
  });
}

}  // namespace
