// Processor capabilities found at run time, and the base processor's defaults and hook order.
#include "framework/processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::plugin {

// Stand-ins for the editor interfaces, which live in the plugin area that this test does not
// link; the processor header only declares them.
class EditorView {
 public:
  // CreateEditor returns a std::unique_ptr to this class, and destroying one requires the complete
  // type. The virtual destructor lets a derived view be deleted through that pointer.
  virtual ~EditorView() = default;
};
// Used here only by reference in CreateEditor, so an empty definition is enough.
class EditorContext {};

namespace {

inline constexpr Sentinel ErrHook{"hook failed"};
inline constexpr Sentinel ErrRate{"bad rate"};

// A processor built the usual way: it keeps a BaseProcessor and answers from it.
class gainProcessor : public Processor {
 public:
  gainProcessor() : base_(NewBaseProcessor()) {}
  std::shared_ptr<bus::Configuration> GetBuses() override { return base_.GetBuses(); }
  int32_t GetLatencySamples() override { return base_.GetLatencySamples(); }
  std::shared_ptr<param::Registry> GetParameters() override { return base_.GetParameters(); }
  int32_t GetTailSamples() override { return base_.GetTailSamples(); }
  Error Initialize(double rate, int32_t maxBlock) override {
    return base_.Initialize(rate, maxBlock);
  }
  // The tests look at discovery and lifecycle calls, not at sound, so a block passes through
  // without being touched.
  void ProcessAudio(process::Context&) override {}
  Error SetActive(bool active) override { return base_.SetActive(active); }

 protected:
  // Built without arguments, so it brings its own default buses and an empty parameter registry.
  // The overrides above forward to it and add no state.
  BaseProcessor base_;
};

// The capabilities the dither processor has.
class ditherLike : public gainProcessor,
                   public AutomationParameterProcessor,
                   public ControllerParameterProcessor,
                   public StatefulProcessor,
                   public FactoryProgramProvider,
                   public EditorProvider {
 public:
  void AutomationParameterChanged(uint32_t, double) override {}
  void ControllerParameterChanged(uint32_t, double) override {}
  Error LoadCustomState(state::Reader&) override { return {}; }
  Error SaveCustomState(state::Writer&) override { return {}; }
  // The single name "A" is read back through the discovered interface to show that the call
  // reaches this override.
  FactoryProgramList FactoryPrograms() override { return {0, "P", 5, {"A"}, 0}; }
  void ApplyFactoryProgram(int32_t) override {}
  // Returning null does not hide the capability: discovery depends on the class implementing
  // EditorProvider, not on what its methods return.
  std::unique_ptr<EditorView> CreateEditor(const EditorContext&) override { return nullptr; }
};

// The remaining capabilities.
class hostFacing : public gainProcessor,
                   public HostCallObserver,
                   public TerminatingProcessor,
                   public ProcessingStateProcessor,
                   public OutputEventCapacityProvider,
                   public LatencyChangeProcessor,
                   public EditorStateProvider,
                   public MIDIControllerMapper {
 public:
  // Makes an owning copy of the method name, so the log stays valid after the call object has
  // gone.
  void ObserveHostCall(const HostCall& call) override { seen.push_back(std::string(call.Method)); }
  Error Terminate() override { return {}; }
  Error SetProcessing(bool) override { return {}; }
  int32_t OutputEventCapacity(int32_t maxBlockSize) override { return maxBlockSize * 2; }
  void SetLatencyChangeNotifier(LatencyChangeNotifier) override {}
  Error LoadEditorState(state::Reader&) override { return {}; }
  Error SaveEditorState(state::Writer&) override { return {}; }
  // Answers by controller number alone and ignores the first two arguments: 7 maps to parameter 3,
  // anything else to no assignment.
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t controller) override {
    if (controller == 7) return 3u;
    return std::nullopt;
  }
  std::vector<std::string> seen;
};

// One flag per capability. `discover` and the expected rows fill the fields by position, so a new
// or moved field has to be changed in all of those places together. An empty initializer means
// every flag is false.
struct Found {
  bool hostCall, terminating, processingState, outputCapacity, latency, automation, controller,
      stateful, editorState, programs, midi, editor;
  bool operator==(const Found&) const = default;
};

// The capability interfaces are not bases of Processor but siblings of it in the concrete class,
// so they can't be reached from a Processor pointer by a static cast. As looks at the actual
// object and gives null when the interface is absent.
Found discover(Processor* p) {
  return {As<HostCallObserver>(p) != nullptr,
          As<TerminatingProcessor>(p) != nullptr,
          As<ProcessingStateProcessor>(p) != nullptr,
          As<OutputEventCapacityProvider>(p) != nullptr,
          As<LatencyChangeProcessor>(p) != nullptr,
          As<AutomationParameterProcessor>(p) != nullptr,
          As<ControllerParameterProcessor>(p) != nullptr,
          As<StatefulProcessor>(p) != nullptr,
          As<EditorStateProvider>(p) != nullptr,
          As<FactoryProgramProvider>(p) != nullptr,
          As<MIDIControllerMapper>(p) != nullptr,
          As<EditorProvider>(p) != nullptr};
}

// The dither and host-facing rows are exact complements, so each capability is found on one object
// and absent on the other. A lookup that always or never succeeded would fail one of the rows.
TEST(Processor, CapabilitiesAreDiscoveredAtRunTime) {
  gainProcessor plain;
  ditherLike dither;
  hostFacing host;
  struct Case {
    const char* name;
    Processor* p;
    Found want;
  };
  const Case cases[] = {
      {"none", &plain, {}},
      {"dither",
       &dither,
       {false, false, false, false, false, true, true, true, false, true, false, true}},
      {"host facing",
       &host,
       {true, true, true, true, true, false, false, false, true, false, true, false}},
  };
  for (const Case& c : cases) EXPECT_TRUE(discover(c.p) == c.want) << c.name;
  // Looking up a capability on a null processor gives null, so a caller needs one null check, not
  // two. The cast supplies the pointer type that As deduces from.
  EXPECT_EQ(As<HostCallObserver>(static_cast<Processor*>(nullptr)), nullptr);

  // The capability found is the object itself.
  As<HostCallObserver>(static_cast<Processor*>(&host))->ObserveHostCall({"IComponent.initialize"});
  EXPECT_EQ(host.seen, std::vector<std::string>{"IComponent.initialize"});
  MIDIControllerMapper* mapper = As<MIDIControllerMapper>(static_cast<Processor*>(&host));
  EXPECT_EQ(mapper->MIDIControllerAssignment(0, 0, 7), std::optional<uint32_t>(3));
  EXPECT_EQ(mapper->MIDIControllerAssignment(0, 0, 8), std::nullopt);
  EXPECT_EQ(As<FactoryProgramProvider>(static_cast<Processor*>(&dither))->FactoryPrograms().Names,
            std::vector<std::string>{"A"});
}

// A base processor without arguments is usable at once: one active stereo bus each way, an empty
// registry, and zero rate, latency and tail. With no hooks registered, Initialize and SetActive
// still succeed.
TEST(BaseProcessor, DefaultsWithoutConfiguration) {
  BaseProcessor base = NewBaseProcessor();
  std::shared_ptr<bus::Configuration> buses = base.GetBuses();
  ASSERT_NE(buses, nullptr);
  ASSERT_EQ(buses->GetBusCount(bus::MediaTypeAudio, bus::DirectionInput), 1);
  ASSERT_EQ(buses->GetBusCount(bus::MediaTypeAudio, bus::DirectionOutput), 1);
  auto in = buses->GetBusInfo(bus::MediaTypeAudio, bus::DirectionInput, 0);
  auto out = buses->GetBusInfo(bus::MediaTypeAudio, bus::DirectionOutput, 0);
  EXPECT_EQ(in->Name, "Stereo In");
  EXPECT_EQ(out->Name, "Stereo Out");
  EXPECT_EQ(in->ChannelCount, 2);
  EXPECT_EQ(out->BusType, bus::BusTypeMain);
  EXPECT_TRUE(in->IsActive && out->IsActive);

  ASSERT_NE(base.GetParameters(), nullptr);
  EXPECT_EQ(base.GetParameters()->Count(), 0);
  // Both accessors lead to the same registry, so parameters added through the reference are seen
  // by whoever holds the shared pointer.
  EXPECT_EQ(&base.Parameters(), base.GetParameters().get());
  EXPECT_EQ(base.SampleRate(), 0);
  EXPECT_EQ(base.GetLatencySamples(), 0);
  EXPECT_EQ(base.GetTailSamples(), 0);

  EXPECT_TRUE(base.Initialize(44100, 512).ok());
  EXPECT_EQ(base.SampleRate(), 44100);
  EXPECT_TRUE(base.SetActive(true).ok());
  EXPECT_TRUE(base.SetActive(false).ok());

  // Each base processor has buses of its own.
  EXPECT_NE(NewBaseProcessor().GetBuses()->AudioBuses[0].ActiveFlag,
            buses->AudioBuses[0].ActiveFlag);
}

TEST(BaseProcessor, KeepsTheGivenConfiguration) {
  auto mono = std::make_shared<bus::Configuration>(
      bus::NewBuilder().WithAudioOutput("Mono", 1).MustBuild());
  // Passing a shared pointer keeps that very object, so the caller and the processor see the same
  // configuration. The by-value form further down is compared by content instead.
  EXPECT_EQ(NewBaseProcessor(mono).GetBuses(), mono);
  BaseProcessor byValue = NewBaseProcessor(bus::NewBuilder().WithAudioOutput("Out", 4).MustBuild());
  // `at` throws on an empty list, so a lost configuration fails the test instead of reading out of
  // range.
  EXPECT_EQ(byValue.GetBuses()->AudioBuses.at(0).Name, "Out");
}

// The reset hook runs only on deactivation and before the activation hook, so a processor can
// clear its state while it is still active. The activation hook runs in both directions, and
// either hook may be absent.
TEST(BaseProcessor, SetActiveResetsBeforeDeactivating) {
  struct Case {
    bool active;
    bool withReset, withActivate;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {false, true, true, {"reset", "active=0"}},
      {true, true, true, {"active=1"}},
      {false, true, false, {"reset"}},
      {true, true, false, {}},
      {false, false, true, {"active=0"}},
  };
  for (const Case& c : cases) {
    BaseProcessor base = NewBaseProcessor();
    // The hooks below capture this list by reference and append to it, so one sequence records the
    // order across both of them.
    std::vector<std::string> calls;
    if (c.withReset) base.OnReset([&] { calls.push_back("reset"); });
    if (c.withActivate) {
      base.OnSetActive([&](bool active) {
        calls.push_back(active ? "active=1" : "active=0");
        // Fails on purpose, to show that SetActive hands the hook's error to its caller.
        return Error(ErrHook);
      });
    }
    Error err = base.SetActive(c.active);
    EXPECT_EQ(calls, c.want);
    // The error must appear exactly when an activation hook was registered. The row with only a
    // reset hook therefore expects success.
    EXPECT_EQ(Is(err, ErrHook), c.withActivate);
  }
}

TEST(BaseProcessor, InitializeStoresTheRateThenRunsTheHook) {
  BaseProcessor base = NewBaseProcessor();
  // Starts at -1, which the first call never passes, so a hook that did not run can't be mistaken
  // for one that did.
  double seenRate = -1;
  int32_t seenBlock = -1;
  double rateDuringHook = -1;
  base.OnInitialize([&](double rate, int32_t block) {
    seenRate = rate;
    seenBlock = block;
    // Reads the rate from inside the hook. It is already 96000, so a hook may size its buffers
    // from SampleRate() instead of its argument. The lambda refers to this `base` object, so
    // moving the processor elsewhere would leave it pointing at the old one.
    rateDuringHook = base.SampleRate();
    return rate > 0 ? Error() : Error(ErrRate);
  });
  EXPECT_TRUE(base.Initialize(96000, 64).ok());
  EXPECT_EQ(seenRate, 96000);
  EXPECT_EQ(seenBlock, 64);
  EXPECT_EQ(rateDuringHook, 96000);
  // The hook refuses rates that are not above zero, and its error comes back as the result of
  // Initialize.
  EXPECT_TRUE(Is(base.Initialize(-1, 64), ErrRate));
}

}  // namespace
}  // namespace tessel::plugin
