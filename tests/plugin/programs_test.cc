// Factory programs: building the list and its "Program" parameter, selections from the
// controller with processing off and on, the audio thread's pending selection, and the program
// list callbacks behind IUnitInfo.
#include "plugin/programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_processor.h"
#include "memory_stream.h"
#include "vst3/errors.h"

namespace tessel::plugin {
namespace {

using testing::instance;
using testing::programProcessor;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads up to the first zero, so the field must be terminated; whatever lies after the terminator
// is not compared.
std::u16string fieldText(const vst3::char16* f) {
  return std::u16string(f);
}

TEST(FactoryProgramsBuild, ValidationTexts) {
  struct testCase {
    const char* name;
    // Fields in order are the list ID, list name, ID of the program parameter, program names and
    // default index. Most rows spoil one field of an otherwise acceptable list, so each message
    // has a single cause.
    FactoryProgramList list;
    bool withRegistry;
    const char* want;
  } cases[] = {
      {"no registry",
       {0, "L", 5, {"a"}, 0},
       false,
       "invalid factory program list: invalid argument"},
      {"negative id",
       {-1, "L", 5, {"a"}, 0},
       true,
       "invalid factory program list: invalid argument"},
      {"empty list name",
       {0, "", 5, {"a"}, 0},
       true,
       "invalid factory program list: invalid argument"},
      {"no programs", {0, "L", 5, {}, 0}, true, "invalid factory program list: invalid argument"},
      {"default index past the end",
       {0, "L", 5, {"a", "b"}, 2},
       true,
       "invalid factory program list: invalid argument"},
      {"negative default index",
       {0, "L", 5, {"a", "b"}, -1},
       true,
       "invalid factory program list: invalid argument"},
      {"empty program name",
       {0, "L", 5, {"a", "", "c"}, 0},
       true,
       "empty name for factory program 1: invalid argument"},
      {"id taken",
       {0, "L", 0, {"a", "b"}, 0},
       true,
       "register factory program parameter: parameter ID already registered: 0"},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<testing::fakeLog>();
    programProcessor p(log);
    testing::addTwoParameters(p.Params());
    p.list = c.list;
    // The list is read from the processor, while the registry is passed separately, which lets the
    // first case withhold it with a null pointer.
    Result<std::shared_ptr<factoryPrograms>> got =
        newFactoryPrograms(p, c.withRegistry ? p.GetParameters() : nullptr);
    EXPECT_EQ(got.err.Text(), c.want);
    EXPECT_FALSE(got.value);
    // These two cases are checked by their text alone; the others must also match the SDK's
    // invalid argument error through Is.
    if (std::string(c.name) != "empty program name" && std::string(c.name) != "id taken") {
      EXPECT_TRUE(Is(got.err, Error(vst3::ErrInvalidArgument)));
    }
    // Still the two parameters added above: a refused list leaves no program parameter behind in
    // the registry.
    EXPECT_EQ(p.Params().Count(), 2);
  }
}

TEST(FactoryProgramsBuild, AnInvalidListPreventsTheInstance) {
  // The processor's own list has three programs, so 3 is the first index past the end and -1 the
  // first below the start.
  for (int32_t defaultIndex : {3, -1}) {
    ::testing::internal::CaptureStderr();
    auto inst = instance::make<programProcessor>(
        [&](programProcessor& p) { p.list.DefaultIndex = defaultIndex; });
    EXPECT_FALSE(inst);
    // Reading the captured text also ends the capture, so each attempt has to start a new one
    // before it creates an instance.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tessel: invalid factory program list: invalid argument\n");
  }
  ::testing::internal::CaptureStderr();
  // The program number in the message counts from zero: the second name is the empty one, and it
  // is reported as program 1.
  auto inst = instance::make<programProcessor>([](programProcessor& p) {
    p.list.Names = {"One", ""};
  });
  EXPECT_FALSE(inst);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tessel: empty name for factory program 1: invalid argument\n");
}

// Runs the tests on an instance with two ordinary parameters and a bank of three programs selected
// through parameter 5. The instance owns everything: the handle and the programs pointer are
// borrowed from it and are valid only while it lives.
class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ordinary parameters are added during setup and take indices 0 and 1, which puts the
    // program parameter at index 2.
    inst = instance::make<programProcessor>(
        [](programProcessor& p) { testing::addTwoParameters(p.Params()); });
    ASSERT_TRUE(inst);
    h = inst->handle;
    programs = inst->impl().programs.get();
    ASSERT_TRUE(programs);
  }
  programProcessor& proc() { return inst->proc<programProcessor>(); }
  std::vector<int32_t>& applied() { return proc().log->appliedPrograms; }
  // The raw selection word. It holds the programsRunning bit while processing is on, combined with
  // the pending program's index plus one, so that zero can mean nothing is pending. Program 2
  // waiting during processing reads as programsRunning | 3.
  uint32_t word() const { return programs->selection.load(); }

  std::unique_ptr<instance> inst;
  uint64_t h = 0;
  factoryPrograms* programs = nullptr;
};

TEST_F(ProgramsTest, TheProgramParameter) {
  ASSERT_EQ(CoreEditControllerGetParameterCount(h), 3);
  vst3::ParameterInfo info;
  ASSERT_EQ(CoreEditControllerGetParameterInfo(h, 2, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 5u);
  EXPECT_EQ(fieldText(info.title), u"Program");
  // Steps are the gaps between programs, one fewer than the three programs. Program i therefore
  // sits at i / 2: 0, 0.5 and 1.
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(info.defaultNormalizedValue, 0);
  EXPECT_EQ(info.flags, 0x8000 | 8 | 1);
  vst3::char16 text[128];
  ASSERT_EQ(CoreEditControllerGetParamStringByValue(h, 5, 0.5, text), vst3::kResultOk);
  EXPECT_EQ(fieldText(text), u"Bright");

  auto inst2 =
      instance::make<programProcessor>([](programProcessor& p) { p.list.DefaultIndex = 2; });
  ASSERT_TRUE(inst2);
  // Default index 2 of three programs becomes 2 / 2 = 1.0 as the initial value.
  EXPECT_EQ(CoreEditControllerGetParamNormalized(inst2->handle, 5), 1.0);
}

// A value is scaled by the last index and rounded to the nearest program: 0.24 * 2 = 0.48 gives 0,
// 0.26 * 2 = 0.52 gives 1, and 0.75 * 2 = 1.5 goes up to 2. Finite values outside 0 to 1 clamp to
// the nearest end, but infinities and NaN name no program at all.
TEST_F(ProgramsTest, IndexOfANormalisedValue) {
  struct testCase {
    double value;
    std::optional<int32_t> want;
  } cases[] = {{kNaN, std::nullopt},
               {kInf, std::nullopt},
               {-kInf, std::nullopt},
               {0, 0},
               {0.24, 0},
               {0.26, 1},
               {0.5, 1},
               {0.75, 2},
               {1, 2},
               {1.5, 2},
               {-1, 0}};
  for (const testCase& c : cases) {
    EXPECT_EQ(programs->index(c.value), c.want) << c.value;
  }
}

TEST_F(ProgramsTest, WithProcessingOffASelectionAppliesAtOnce) {
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 1.0), vst3::kResultOk);
  EXPECT_EQ(applied(), std::vector<int32_t>{2});
  // The parameter still held the old program's value when the program was applied; it reads 1.0
  // only afterwards.
  EXPECT_EQ(proc().programAtApply, std::vector<double>{0.0});
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 5), 1.0);
  // The direct path leaves nothing in the word for an audio block to apply later.
  EXPECT_EQ(word(), 0u);
  // The program parameter is not reported as a controller change of a parameter.
  EXPECT_TRUE(proc().log->controllerChanges.empty());

  // The current program again, and values that name it, change nothing.
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 0.9), vst3::kResultOk);
  // 0.9 * 2 = 1.8 rounds to 2, the program already selected, so the call succeeds without applying
  // it again.
  EXPECT_EQ(applied().size(), 1u);
  EXPECT_EQ(CoreEditControllerSetParamNormalized(h, 5, kNaN), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerSetParamNormalized(h, 5, kInf), vst3::kResultFalse);
  EXPECT_EQ(applied().size(), 1u);
  // The parameter keeps the exact value of its program, not the 0.9 that was sent.
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 5), 1.0);
  // Valid indices are 0 to 2; either side of that range is ignored.
  programs->applyIndex(3);
  programs->applyIndex(-1);
  EXPECT_EQ(applied().size(), 1u);
}

TEST_F(ProgramsTest, WithProcessingOnTheAudioThreadAppliesThePendingSelection) {
  // SetProcessing returns an error value, so false here means success.
  ASSERT_FALSE(inst->impl().SetProcessing(true));
  EXPECT_EQ(word(), programsRunning);
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 1.0), vst3::kResultOk);
  EXPECT_EQ(word(), programsRunning | 3u);
  EXPECT_TRUE(applied().empty());
  // The choice is only stored so far. The parameter keeps showing the program in effect until a
  // block applies the new one.
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 5), 0);

  // A block whose changes name no program applies it.
  const process::ParameterChange other[] = {{0, 0.3, 4}};
  // Called directly in place of a processing block. The change is for parameter 0, so it does not
  // compete with the pending program.
  programs->applyPending(other);
  EXPECT_EQ(applied(), std::vector<int32_t>{2});
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 5), 1.0);
  // Applying clears the pending index but must keep the running bit, or the next selection would
  // take the direct path.
  EXPECT_EQ(word(), programsRunning);
  // Nothing pending: nothing more.
  programs->applyPending({});
  EXPECT_EQ(applied().size(), 1u);

  // A later choice replaces an earlier one still pending.
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 0.0), vst3::kResultOk);
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 0.5), vst3::kResultOk);
  // 0.5 names program 1, stored as 2. It has overwritten the 1 stored for program 0, so only the
  // last choice would ever be applied.
  EXPECT_EQ(word(), programsRunning | 2u);
  ASSERT_FALSE(inst->impl().SetProcessing(false));
  // Switching off keeps the choice for the next start.
  EXPECT_EQ(word(), 2u);
}

TEST_F(ProgramsTest, TheHostEchoingTheChoiceClearsIt) {
  ASSERT_FALSE(inst->impl().SetProcessing(true));
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 1.0), vst3::kResultOk);
  // The second change carries 1.0 for parameter 5, which is program 2, the same one that is
  // pending.
  const process::ParameterChange echo[] = {{0, 0.3, 0}, {5, 1.0, 12}};
  programs->applyPending(echo);
  EXPECT_EQ(word(), programsRunning);
  // The change itself applies the program, once.
  EXPECT_TRUE(applied().empty());
  ASSERT_FALSE(inst->impl().SetProcessing(false));
}

TEST_F(ProgramsTest, AHostSelectionOfAnotherProgramKeepsTheChoicePending) {
  ASSERT_FALSE(inst->impl().SetProcessing(true));
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 1.0), vst3::kResultOk);
  // 0.5 names program 1 while program 2 is pending, and NaN names none, so neither counts as an
  // echo of the choice.
  const process::ParameterChange host[] = {{5, 0.5, 0}, {5, kNaN, 3}};
  programs->applyPending(host);
  EXPECT_EQ(word(), programsRunning | 3u);
  // A block that carries a program change of its own does not apply the pending choice either; it
  // waits for the next block without one.
  EXPECT_TRUE(applied().empty());
  programs->applyPending({});
  EXPECT_EQ(applied(), std::vector<int32_t>{2});
  ASSERT_FALSE(inst->impl().SetProcessing(false));
}

TEST_F(ProgramsTest, ALoadedStateDropsThePendingChoice) {
  ASSERT_FALSE(inst->impl().SetProcessing(true));
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 5, 1.0), vst3::kResultOk);
  Result<std::vector<uint8_t>> saved = inst->impl().GetState();
  ASSERT_FALSE(saved.err);
  // A failed load leaves the choice pending.
  EXPECT_TRUE(inst->impl().SetState(std::span<const uint8_t>(saved.value).first(20)));
  EXPECT_EQ(word(), programsRunning | 3u);
  ASSERT_FALSE(inst->impl().SetState(saved.value));
  EXPECT_EQ(word(), programsRunning);
  // With the choice dropped, the next block has nothing to apply over the state just loaded.
  programs->applyPending({});
  EXPECT_TRUE(applied().empty());
  ASSERT_FALSE(inst->impl().SetProcessing(false));
}

TEST_F(ProgramsTest, ProgramListCallbacks) {
  EXPECT_EQ(CoreFactoryProgramListCount(h), 1);
  vst3::ProgramListInfo list;
  // Filling the struct with a nonzero pattern exposes anything the callback fails to write.
  std::memset(&list, 0x5A, sizeof list);
  ASSERT_EQ(CoreFactoryProgramListInfo(h, &list), vst3::kResultOk);
  EXPECT_EQ(list.id, 7);
  EXPECT_EQ(fieldText(list.name), u"Bank");
  // "Bank" ends with its terminator at index 4. A zero at index 5 shows that the field is cleared
  // beyond the terminator too.
  EXPECT_EQ(list.name[5], 0);
  EXPECT_EQ(list.programCount, 3);
  EXPECT_EQ(CoreFactoryProgramListInfo(h, nullptr), vst3::kInvalidArgument);

  vst3::char16 name[128];
  ASSERT_EQ(CoreFactoryProgramName(h, 7, 2, name), vst3::kResultOk);
  EXPECT_EQ(fieldText(name), u"Dark");
  // One index past the end, one negative index, and a list ID that does not exist. The marker in
  // the buffer shows that a refused request writes nothing.
  for (auto [listId, index] : {std::pair{7, 3}, std::pair{7, -1}, std::pair{0, 0}}) {
    name[0] = u'#';
    EXPECT_EQ(CoreFactoryProgramName(h, listId, index, name), vst3::kResultFalse);
    EXPECT_EQ(name[0], u'#');
  }
  EXPECT_EQ(CoreFactoryProgramName(h, 7, 0, nullptr), vst3::kInvalidArgument);
}

// A processor that offers no programs still answers the callbacks: zero lists, and a false result
// for any details.
TEST(ProgramListWithoutPrograms, AnswersNothing) {
  auto inst = instance::make<testing::ctlProcessor>([](testing::ctlProcessor&) {});
  ASSERT_TRUE(inst);
  vst3::ProgramListInfo list;
  vst3::char16 name[128];
  EXPECT_EQ(CoreFactoryProgramListCount(inst->handle), 0);
  EXPECT_EQ(CoreFactoryProgramListInfo(inst->handle, &list), vst3::kResultFalse);
  EXPECT_EQ(CoreFactoryProgramName(inst->handle, 0, 0, name), vst3::kResultFalse);
  // Handle 0 belongs to no instance and is also answered with zero lists.
  EXPECT_EQ(CoreFactoryProgramListCount(0), 0);
}

}  // namespace
}  // namespace tessel::plugin
