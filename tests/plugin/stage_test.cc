// The component's lifecycle stage: the host's order moves it without a report, and a call made in
// the wrong stage keeps its answer and is reported in checking builds (release builds are silent).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check_reports.h"
#include "fake_processor.h"
#include "plugin/callbacks.h"
#include "plugin/component.h"

namespace tessel::plugin {
namespace {

namespace vst3 = tessel::vst3;
using testing::registeredFake;
using testsupport::reportsOf;

// Real-time mode, 32-bit samples, blocks of at most 256 samples at 48000 Hz. The block built in
// process uses the same sample size.
const vst3::ProcessSetup kSetup{vst3::kRealtime, vst3::kSample32, 256, 48000};

// The host's steps, each taking the component one stage further.
vst3::tresult initialise(registeredFake& f) {
  return CoreComponentInitialize(f.handle);
}
vst3::tresult setUp(registeredFake& f) {
  vst3::ProcessSetup setup = kSetup;
  return CoreAudioSetupProcessing(f.handle, &setup);
}
vst3::tresult activate(registeredFake& f) {
  return CoreComponentSetActive(f.handle, 1);
}
vst3::tresult startProcessing(registeredFake& f) {
  return CoreAudioSetProcessing(f.handle, 1);
}
vst3::tresult process(registeredFake& f) {
  // Only the sample size is set and the rest keeps its defaults, so the block names no buses or
  // buffers. It still reaches the processor, which counts it in processBlocks.
  vst3::ProcessData data{};
  data.symbolicSampleSize = vst3::kSample32;
  return CoreAudioProcess(f.handle, &data);
}
vst3::tresult stereoArrangements(registeredFake& f) {
  vst3::SpeakerArrangement in = vst3::SpeakerArr::kStereo;
  vst3::SpeakerArrangement out = vst3::SpeakerArr::kStereo;
  return CoreAudioSetBusArrangements(f.handle, &in, 1, &out, 1);
}

// Reads the stage from the component itself, so that a check on it does not rest on the answers
// the calls give.
lifecycleStage stageOf(const registeredFake& f) {
  return f.component->stage.load();
}

TEST(ComponentStageTest, TheHostsOrderMovesTheStageWithoutAReport) {
  registeredFake f;
  struct step {
    const char* name;
    std::function<vst3::tresult()> call;
    lifecycleStage after;
  };
  // All rows act on one component, so each starts in the stage the row before it left, and rows
  // cannot be moved or dropped on their own. Some repeats are part of the accepted order: a second
  // setupProcessing before activation, a second setActive(false), and initialize after terminate,
  // which has gone back to created.
  const std::vector<step> steps = {
      {"initialize", [&] { return initialise(f); }, lifecycleStage::initialised},
      {"setBusArrangements", [&] { return stereoArrangements(f); }, lifecycleStage::initialised},
      {"activateBus", [&] { return CoreComponentActivateBus(f.handle, 0, 0, 0, 1); },
       lifecycleStage::initialised},
      {"setupProcessing", [&] { return setUp(f); }, lifecycleStage::setUp},
      {"setupProcessing again", [&] { return setUp(f); }, lifecycleStage::setUp},
      {"setActive(true)", [&] { return activate(f); }, lifecycleStage::active},
      {"setProcessing(true)", [&] { return startProcessing(f); }, lifecycleStage::processing},
      {"process", [&] { return process(f); }, lifecycleStage::processing},
      {"activateBus while processing",
       [&] { return CoreComponentActivateBus(f.handle, 0, 1, 0, 1); }, lifecycleStage::processing},
      {"setProcessing(false)", [&] { return CoreAudioSetProcessing(f.handle, 0); },
       lifecycleStage::active},
      {"setActive(false)", [&] { return CoreComponentSetActive(f.handle, 0); },
       lifecycleStage::setUp},
      {"setActive(false) again", [&] { return CoreComponentSetActive(f.handle, 0); },
       lifecycleStage::setUp},
      {"terminate", [&] { return CoreComponentTerminate(f.handle); }, lifecycleStage::created},
      {"initialize again", [&] { return initialise(f); }, lifecycleStage::initialised},
      {"terminate again", [&] { return CoreComponentTerminate(f.handle); },
       lifecycleStage::created},
  };
  for (const step& s : steps) {
    // Starts as a failure, so a step that never ran could not pass as kResultOk.
    vst3::tresult result = vst3::kResultFalse;
    const std::vector<std::string> reports = reportsOf([&] { result = s.call(); });
    EXPECT_EQ(result, vst3::kResultOk) << s.name;
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(reports.empty()) << s.name << ": " << reports.front();
    EXPECT_EQ(stageOf(f), s.after) << s.name;
  }
  // A single row calls process, and its block must reach the processor exactly once.
  EXPECT_EQ(f.log->processBlocks, 1);
}

TEST(ComponentStageTest, CallsInTheWrongStageKeepTheirAnswerAndAreReported) {
  struct misuse {
    const char* name;
    // Takes a new component to the stage the misuse is made in.
    std::function<void(registeredFake&)> prepare;
    std::function<vst3::tresult(registeredFake&)> call;
    vst3::tresult answer;  // what the call gives, in every build
    lifecycleStage after;
    // Holds only the middle of the report; the common prefix is added in the comparison below.
    const char* report;  // the report's text in a checking build
  };
  // Gives a function that runs the first steps of the normal order: upTo(0) leaves the component
  // created, upTo(2) set up, upTo(3) active and upTo(4) processing. The count is captured by value
  // because the function is called long after upTo has returned.
  auto upTo = [](int steps) {
    return [steps](registeredFake& f) {
      const std::function<vst3::tresult(registeredFake&)> order[] = {initialise, setUp, activate,
                                                                     startProcessing};
      // A failed ASSERT_EQ returns from this lambda only, not from the test, so the checks of the
      // case still run afterwards.
      for (int i = 0; i < steps; ++i) ASSERT_EQ(order[i](f), vst3::kResultOk);
    };
  };
  // In each row but one the stage is the same after the misuse as before it; setProcessing while
  // inactive goes from set up to processing. Terminate while active answers kResultOk and still
  // leaves the stage at active. Only activateBus before initialize is answered with kResultFalse.
  const misuse cases[] = {
      {"process before setupProcessing", upTo(1), process, vst3::kResultOk,
       lifecycleStage::initialised, "IAudioProcessor.process called while initialised"},
      {"setBusArrangements while active", upTo(3), stereoArrangements, vst3::kResultOk,
       lifecycleStage::active, "IAudioProcessor.setBusArrangements called while active"},
      {"initialize twice", upTo(1), initialise, vst3::kResultOk, lifecycleStage::initialised,
       "IComponent.initialize called while initialised"},
      {"setupProcessing while processing", upTo(4), setUp, vst3::kResultOk,
       lifecycleStage::processing, "IAudioProcessor.setupProcessing called while processing"},
      {"setActive before setupProcessing", upTo(1), activate, vst3::kResultOk,
       lifecycleStage::initialised, "IComponent.setActive called while initialised"},
      // Processing switched on out of order still runs the processor, as it always did.
      {"setProcessing while inactive", upTo(2), startProcessing, vst3::kResultOk,
       lifecycleStage::processing, "IAudioProcessor.setProcessing called while set up"},
      {"terminate while active", upTo(3),
       [](registeredFake& f) { return CoreComponentTerminate(f.handle); }, vst3::kResultOk,
       lifecycleStage::active, "IComponent.terminate called while active"},
      {"activateBus before initialize", upTo(0),
       [](registeredFake& f) { return CoreComponentActivateBus(f.handle, 0, 0, 0, 1); },
       vst3::kResultFalse, lifecycleStage::created, "IComponent.activateBus called while created"},
  };
  for (const misuse& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a component of its own, so a stage left over from one misuse cannot affect
    // the next.
    registeredFake f;
    const std::vector<std::string> preparing = reportsOf([&] { c.prepare(f); });
    // The way to the starting stage must be silent, or the report counted below might belong to
    // the preparation.
    EXPECT_TRUE(preparing.empty()) << preparing.front();
    // No row expects kInternalError, so a call that left the result unset would show up.
    vst3::tresult result = vst3::kInternalError;
    const std::vector<std::string> reports = reportsOf([&] { result = c.call(f); });
    EXPECT_EQ(result, c.answer);
    EXPECT_EQ(stageOf(f), c.after);
    // The answer and the stage have been checked by now in both kinds of build. Only the report
    // depends on the build, so a release build must stay silent and the case ends here.
    if (!kCheckingBuild) {
      EXPECT_TRUE(reports.empty()) << reports.front();
      continue;
    }
    // This has to be an ASSERT, since the next check reads reports[0], which does not exist in an
    // empty list.
    ASSERT_EQ(reports.size(), 1u);
    // Compares the start of the report up to the opening bracket. What stands inside the brackets
    // is not fixed by this test.
    EXPECT_EQ(reports[0].rfind("tessel: check failed: " + std::string(c.report) + " (", 0), 0u)
        << reports[0];
  }
}

}  // namespace
}  // namespace tessel::plugin
