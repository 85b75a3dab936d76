// Each class of the built module through its exports: the interfaces an instance answers, the
// lifecycle in the order hosts drive it, and the bus, arrangement and set-up checks a VST3
// validator makes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "check_reports.h"
#include "fixture.h"
#include "host.h"

namespace testhost {
namespace {

// Builds a realtime 32-bit set-up. The struct is zeroed first, so a field not assigned here
// reaches the module as zero instead of as stack garbage.
vst3::ProcessSetup setupFor(double rate, int32_t maxSamples) {
  vst3::ProcessSetup s{};
  s.processMode = vst3::kRealtime;
  s.symbolicSampleSize = vst3::kSample32;
  s.maxSamplesPerBlock = maxSamples;
  s.sampleRate = rate;
  return s;
}

// Stereo in, stereo out process data over buffers of its own.
struct stereoBlock {
  // Input is a constant 0.25 and output starts at 7, so a test can tell a sample the processor
  // wrote from one it never touched.
  explicit stereoBlock(int32_t frames)
      : in(4, std::vector<float>(static_cast<size_t>(frames), 0.25f)),
        out(4, std::vector<float>(static_cast<size_t>(frames), 7.0f)) {
    for (int c = 0; c < 2; ++c) {
      inPtrs[c] = in[static_cast<size_t>(c)].data();
      outPtrs[c] = out[static_cast<size_t>(c)].data();
    }
    // The bus structs point at the pointer arrays, and data points at the bus structs, all inside
    // this object. A copied block would still refer to the original's members, so build it in
    // place and keep it alive across the process calls.
    inBus.numChannels = 2;
    inBus.channelBuffers32 = inPtrs;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outPtrs;
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
  }
  std::vector<std::vector<float>> in, out;
  float* inPtrs[2] = {};
  float* outPtrs[2] = {};
  vst3::AudioBusBuffers inBus{};
  vst3::AudioBusBuffers outBus{};
  // Value-initialised, so the parameter-change, event and context pointers that the constructor
  // does not set are null: these blocks carry audio only.
  vst3::ProcessData data{};
};

class ComponentHostTest : public ClassFixture {
 protected:
  // A fatal assertion in the base set-up only returns from that function, so the wrapper is needed
  // to stop here before factory_ is used. The test parameter is the class index handed to the
  // factory.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ClassFixture::SetUp());
    vst3::PClassInfo info{};
    ASSERT_EQ(factory_->vtbl->getClassInfo(factory_.get(), GetParam(), &info), vst3::kResultOk);
    std::memcpy(cid_, info.cid, sizeof cid_);
  }

  // A new instance asked for iid; null when the factory refuses.
  void* create(const vst3::Uid& iid) {
    // The object comes back holding one reference that belongs to the caller, who must wrap it in
    // a Ref or release it by hand.
    void* obj = nullptr;
    if (factory_->vtbl->createInstance(factory_.get(), cid_, iid.bytes, &obj) != vst3::kResultOk) {
      return nullptr;
    }
    return obj;
  }

  // Asks any interface pointer for another one through the FUnknown entries at the head of its
  // table. Success adds a reference that the caller owns; T has to match iid, because the cast
  // from void* checks nothing.
  template <class T>
  static T* query(void* from, const vst3::Uid& iid) {
    void* out = nullptr;
    auto* u = static_cast<vst3::FUnknown*>(from);
    if (u->vtbl->queryInterface(from, iid.bytes, &out) != vst3::kResultOk) return nullptr;
    return static_cast<T*>(out);
  }

  // Raw bytes of the class id, with no terminating zero, so it must not be treated as a string.
  char cid_[16] = {};
};

TEST_P(ComponentHostTest, AnInstanceAnswersItsInterfacesAndDiesWithItsLastReference) {
  // Some hosts ask createInstance for FUnknown, others for IComponent.
  for (const vst3::Uid* asked : {&vst3::kIComponentIid, &vst3::kFUnknownIid}) {
    void* obj = create(*asked);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(RefCount(obj), 1u);
    // Ref takes over the reference from create without adding another, which is why the counts
    // below can be exact.
    Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(obj));
    Ref<vst3::IAudioProcessor> audio(query<vst3::IAudioProcessor>(obj, vst3::kIAudioProcessorIid));
    Ref<vst3::IEditController> controller(
        query<vst3::IEditController>(obj, vst3::kIEditControllerIid));
    Ref<vst3::IUnitInfo> unit(query<vst3::IUnitInfo>(obj, vst3::kIUnitInfoIid));
    ASSERT_TRUE(audio && controller && unit);                      // Quillon has factory programs
    EXPECT_EQ(query<void>(obj, vst3::kIMidiMappingIid), nullptr);  // and no MIDI mapping
    EXPECT_EQ(query<void>(obj, vst3::kIConnectionPointIid), nullptr);
    // One reference from create and one for each of the three successful queries make 4. A refused
    // query that still added a reference would show up here.
    EXPECT_EQ(RefCount(obj), 4u);
    // A query through a sub-interface gives the same objects.
    Ref<vst3::IEditController> again(
        query<vst3::IEditController>(audio.get(), vst3::kIEditControllerIid));
    // Asking from the audio interface must lead back to the identical controller pointer, and the
    // extra query raises the shared count from 4 to 5.
    EXPECT_EQ(again.get(), controller.get());
    EXPECT_EQ(RefCount(obj), 5u);
    again.reset();

    // The component goes first; the controller keeps the instance usable.
    component.reset();
    audio.reset();
    unit.reset();
    EXPECT_GT(controller->vtbl->getParameterCount(controller.get()), 0);
    // After the resets the controller holds the only reference left. Ref::release gives up
    // ownership without touching the count, so the table's release is the one real decrement and
    // must return 0; reset would hide that number.
    EXPECT_EQ(controller->vtbl->release(controller.release()), 0u);
  }
}

TEST_P(ComponentHostTest, RunsTheLifecycleInHostOrder) {
  Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(create(vst3::kIComponentIid)));
  ASSERT_TRUE(component);
  vst3::IComponent* c = component.get();
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  Ref<vst3::IEditController> controller(query<vst3::IEditController>(c, vst3::kIEditControllerIid));
  Ref<vst3::IAudioProcessor> audio(query<vst3::IAudioProcessor>(c, vst3::kIAudioProcessorIid));
  ASSERT_TRUE(controller && audio);
  vst3::IAudioProcessor* a = audio.get();
  // Component and controller are two interfaces of one instance, so a host that initialises both
  // reaches the same object twice. The second call has to succeed as well.
  EXPECT_EQ(controller->vtbl->initialize(controller.get(), nullptr), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->setComponentHandler(controller.get(), nullptr), vst3::kResultOk);

  EXPECT_EQ(c->vtbl->getBusCount(c, vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(c->vtbl->getBusCount(c, vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(c->vtbl->getBusCount(c, vst3::kEvent, vst3::kInput), 0);
  EXPECT_EQ(c->vtbl->getBusCount(c, vst3::kEvent, vst3::kOutput), 0);
  vst3::SpeakerArrangement stereo = vst3::SpeakerArr::kStereo;
  EXPECT_EQ(a->vtbl->setBusArrangements(a, &stereo, 1, &stereo, 1), vst3::kResultOk);
  EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultOk);
  EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);
  EXPECT_EQ(a->vtbl->canProcessSampleSize(a, vst3::kSample32), vst3::kResultOk);
  // An unsupported sample size is a plain "no", answered with kResultFalse and not with an error
  // code.
  EXPECT_EQ(a->vtbl->canProcessSampleSize(a, vst3::kSample64), vst3::kResultFalse);
  vst3::ProcessSetup setup = setupFor(44100, 512);
  // Set-up comes before activation, and activation before setProcessing; the shutdown below undoes
  // the last two in reverse order.
  ASSERT_EQ(a->vtbl->setupProcessing(a, &setup), vst3::kResultOk);
  EXPECT_EQ(a->vtbl->getLatencySamples(a), 0u);
  EXPECT_EQ(a->vtbl->getTailSamples(a), 0u);

  ASSERT_EQ(c->vtbl->setActive(c, 1), vst3::kResultOk);
  ASSERT_EQ(a->vtbl->setProcessing(a, 1), vst3::kResultOk);
  // A flush with no buses at all, then audio.
  vst3::ProcessData flush{};
  // The zeroed struct means 0 samples, 0 buses and null bus pointers, so the processor must return
  // success without reaching for a buffer.
  EXPECT_EQ(a->vtbl->process(a, &flush), vst3::kResultOk);
  stereoBlock block(512);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(a->vtbl->process(a, &block.data), vst3::kResultOk);
  EXPECT_NE(block.out[0][0], 7.0f);  // the processor wrote the output
  ASSERT_EQ(a->vtbl->setProcessing(a, 0), vst3::kResultOk);
  ASSERT_EQ(c->vtbl->setActive(c, 0), vst3::kResultOk);
  EXPECT_EQ(controller->vtbl->terminate(controller.get()), vst3::kResultOk);
  // The instance was already terminated through its controller interface, and this second
  // terminate must succeed too, mirroring the double initialise.
  EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
  controller.reset();
  audio.reset();
  // The other two handles were reset first, so this drops the last reference and must return 0; a
  // higher number means a reference leaked during the lifecycle.
  EXPECT_EQ(c->vtbl->release(component.release()), 0u);
}

TEST_P(ComponentHostTest, BusesAreConsistentAndInvalidIndicesFail) {
  Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(create(vst3::kIComponentIid)));
  ASSERT_TRUE(component);
  vst3::IComponent* c = component.get();
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  Ref<vst3::IAudioProcessor> audio(query<vst3::IAudioProcessor>(c, vst3::kIAudioProcessorIid));
  vst3::IAudioProcessor* a = audio.get();

  int total = 0;
  for (vst3::MediaType type : {vst3::kAudio, vst3::kEvent}) {
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      const vst3::int32 count = c->vtbl->getBusCount(c, type, dir);
      total += count;
      for (vst3::int32 i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << type << "/" << dir << "/" << i);
        // The two structs start with different fill bytes. Any byte getBusInfo leaves unwritten,
        // such as the tail of the name after its terminator, stays 0xAB in one and 0xCD in the
        // other and fails the memcmp.
        vst3::BusInfo first, second;
        std::memset(&first, 0xAB, sizeof first);
        std::memset(&second, 0xCD, sizeof second);
        ASSERT_EQ(c->vtbl->getBusInfo(c, type, dir, i, &first), vst3::kResultOk);
        ASSERT_EQ(c->vtbl->getBusInfo(c, type, dir, i, &second), vst3::kResultOk);
        EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
        EXPECT_NE(first.name[0], u'\0');
        EXPECT_EQ(first.mediaType, type);
        EXPECT_EQ(first.direction, dir);
        EXPECT_EQ(c->vtbl->activateBus(c, type, dir, i, 0), vst3::kResultOk);
        EXPECT_EQ(c->vtbl->activateBus(c, type, dir, i, 1), vst3::kResultOk);
        if (type == vst3::kAudio) {
          vst3::SpeakerArrangement arr = 0;
          ASSERT_EQ(a->vtbl->getBusArrangement(a, dir, i, &arr), vst3::kResultOk);
          // An arrangement has one bit per speaker, so its bit count is the channel count: stereo
          // is binary 11, which gives 2.
          EXPECT_EQ(std::popcount(arr), first.channelCount);
        }
      }
      vst3::BusInfo info;
      // count is the first index past the end. For a kind with no buses that is index 0, so the
      // event directions are checked here even though the loop above never runs for them.
      EXPECT_NE(c->vtbl->getBusInfo(c, type, dir, count, &info), vst3::kResultOk);
      EXPECT_NE(c->vtbl->getBusInfo(c, type, dir, -1, &info), vst3::kResultOk);
      EXPECT_NE(c->vtbl->activateBus(c, type, dir, count, 1), vst3::kResultOk);
    }
  }
  EXPECT_GE(total, 1);
  vst3::SpeakerArrangement arr = 0;
  EXPECT_NE(a->vtbl->getBusArrangement(a, vst3::kOutput, 1, &arr), vst3::kResultOk);
  EXPECT_NE(a->vtbl->getBusArrangement(a, vst3::kInput, -1, &arr), vst3::kResultOk);
  // A checking build reports this call as misuse, so it runs inside the catcher. The return code
  // is still checked: an unknown media type with a null result pointer gives kInvalidArgument.
  EXPECT_TRUE(testsupport::reportedAsMisuse([&] {
    EXPECT_EQ(c->vtbl->getBusInfo(c, 5, vst3::kInput, 0, nullptr), vst3::kInvalidArgument);
  }));
  c->vtbl->terminate(c);
}

TEST_P(ComponentHostTest, ArrangementsReadBackAsTheBusesChannelCounts) {
  Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(create(vst3::kIComponentIid)));
  ASSERT_TRUE(component);
  vst3::IComponent* c = component.get();
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  Ref<vst3::IAudioProcessor> audio(query<vst3::IAudioProcessor>(c, vst3::kIAudioProcessorIid));
  vst3::IAudioProcessor* a = audio.get();
  struct arrangementCase {
    vst3::SpeakerArrangement in, out;
  };
  for (const arrangementCase& req :
       {arrangementCase{vst3::SpeakerArr::kMono, vst3::SpeakerArr::kMono},
        arrangementCase{vst3::SpeakerArr::kStereo, vst3::SpeakerArr::kMono},
        arrangementCase{vst3::SpeakerArr::kStereo, vst3::SpeakerArr::kStereo},
        arrangementCase{63, 63}}) {
    // The call takes non-const pointers, so each request is copied to keep the table entry intact
    // for the comparison and the failure message.
    vst3::SpeakerArrangement in = req.in, out = req.out;
    const vst3::tresult r = a->vtbl->setBusArrangements(a, &in, 1, &out, 1);
    const bool stereo = req.in == 3 && req.out == 3;
    // Only stereo in with stereo out is accepted. Stereo to mono is refused although its input
    // side would fit, so the two sides are judged together.
    EXPECT_EQ(r, stereo ? vst3::kResultOk : vst3::kResultFalse) << req.in << "/" << req.out;
    // Whatever was asked, what reads back matches the buses.
    for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
      vst3::SpeakerArrangement arr = 0;
      ASSERT_EQ(a->vtbl->getBusArrangement(a, dir, 0, &arr), vst3::kResultOk);
      vst3::BusInfo info;
      ASSERT_EQ(c->vtbl->getBusInfo(c, vst3::kAudio, dir, 0, &info), vst3::kResultOk);
      // A refused request must leave the buses as they were, so stereo reads back after every
      // case, including the mono one that comes first.
      EXPECT_EQ(arr, vst3::SpeakerArr::kStereo);
      EXPECT_EQ(std::popcount(arr), info.channelCount);
    }
  }
  c->vtbl->terminate(c);
}

TEST_P(ComponentHostTest, SurvivesTerminateInitializeCyclesAndSetUpAtManyRates) {
  Ref<vst3::IComponent> component(static_cast<vst3::IComponent*>(create(vst3::kIComponentIid)));
  ASSERT_TRUE(component);
  vst3::IComponent* c = component.get();
  Ref<vst3::IAudioProcessor> audio(query<vst3::IAudioProcessor>(c, vst3::kIAudioProcessorIid));
  vst3::IAudioProcessor* a = audio.get();
  ASSERT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
  // Each round terminates first and initialises again, so the loop starts and ends with an
  // initialised component.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
    // Round 2 leaves both buses off, so the terminate and initialise of round 3 run on an instance
    // whose buses were switched off.
    if (i >= 2) {
      EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 0), vst3::kResultOk);
      EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 0), vst3::kResultOk);
    }
  }
  // The last round left the buses off; they are switched on again before any audio is processed.
  EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kInput, 0, 1), vst3::kResultOk);
  EXPECT_EQ(c->vtbl->activateBus(c, vst3::kAudio, vst3::kOutput, 0, 1), vst3::kResultOk);

  stereoBlock block(64);
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0,
                      1234.5678, 12345.678, 123456.78, 1234567.8}) {
    SCOPED_TRACE(rate);
    vst3::ProcessSetup setup = setupFor(rate, 8192);
    // Skipping here is clean because the component is not active yet. Every accepted rate ends
    // inactive again, ready for the next set-up.
    if (a->vtbl->setupProcessing(a, &setup) != vst3::kResultOk) continue;  // only reported
    ASSERT_EQ(c->vtbl->setActive(c, 1), vst3::kResultOk);
    ASSERT_EQ(a->vtbl->setProcessing(a, 1), vst3::kResultOk);
    EXPECT_EQ(a->vtbl->process(a, &block.data), vst3::kResultOk);
    ASSERT_EQ(a->vtbl->setProcessing(a, 0), vst3::kResultOk);
    ASSERT_EQ(c->vtbl->setActive(c, 0), vst3::kResultOk);
  }
  // Also when already inactive, as validators send it.
  EXPECT_EQ(c->vtbl->setActive(c, 0), vst3::kResultOk);
  EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
}

// The values are factory class indices, so a class added to the module is tested only once its
// index is listed here.
INSTANTIATE_TEST_SUITE_P(EachClass, ComponentHostTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace testhost
