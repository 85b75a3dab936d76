// The editor services without a bridge: a context without callbacks and a parameter service
// without a target fail as not implemented; with them, the calls pass straight through.
#include "plugin/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vst3/errors.h"

namespace tessel::plugin {
namespace {

using namespace std::chrono_literals;

// Keeps each edit as one string, so a test can compare the whole sequence, order included, with a
// single vector.
class recordingTarget : public EditorParameterTarget {
 public:
  Error BeginEdit(uint32_t id) override { return note("begin", id, 0); }
  Error PerformEdit(uint32_t id, double v) override { return note("perform", id, v); }
  Error EndEdit(uint32_t id) override { return note("end", id, 0); }
  std::vector<std::string> calls;

 private:
  // std::to_string writes a double with six decimals, so PerformEdit(7, 0.25) is kept as "perform
  // 7 0.250000"; begin and end pass 0 and get "0.000000".
  Error note(const char* what, uint32_t id, double v) {
    calls.push_back(std::string(what) + " " + std::to_string(id) + " " + std::to_string(v));
    return {};
  }
};

TEST(EditorContextTest, FailsAsNotImplementedWithoutItsCallbacks) {
  const EditorContext context;
  EXPECT_TRUE(Is(context.RequestResize({10, 10}), vst3::ErrNotImplemented));
  // The result carries an error and a stop function. On failure the stop function must be empty,
  // so a caller can test it before calling.
  Result<EditorTimerStop> timer = context.StartTimer(30ms, [] {});
  EXPECT_TRUE(Is(timer.err, vst3::ErrNotImplemented));
  EXPECT_FALSE(timer.value);
  EXPECT_TRUE(Is(context.MarkDirty(), vst3::ErrNotImplemented));
  EXPECT_TRUE(Is(context.Parameters.BeginEdit(1), vst3::ErrNotImplemented));
  EXPECT_TRUE(Is(context.Parameters.PerformEdit(1, 0.5), vst3::ErrNotImplemented));
  EXPECT_TRUE(Is(context.Parameters.EndEdit(1), vst3::ErrNotImplemented));
}

TEST(EditorContextTest, PassesEachOperationToItsCallback) {
  EditorContext context;
  auto target = std::make_shared<recordingTarget>();
  context.Parameters = EditorParameters(target);
  // The callbacks below write to these locals by reference, so they must run while this test is
  // still on the stack.
  EditorSize asked;
  std::chrono::nanoseconds interval{};
  int ticks = 0;
  const Error refused = NewError("refused");
  context.resize = [&](EditorSize s) {
    asked = s;
    return refused;
  };
  // This timer ticks once inside the StartTimer call, so the test needs no waiting: ticks is 1
  // when the call returns.
  context.startTimer = [&](std::chrono::nanoseconds d, EditorTick tick) {
    interval = d;
    tick();
    return Result<EditorTimerStop>{[] {}, {}};
  };
  context.markDirty = [] { return Error(); };

  // The callback's refusal must come back to the caller unchanged.
  EXPECT_TRUE(context.RequestResize({300, 200}).SameAs(refused));
  EXPECT_EQ(asked, (EditorSize{300, 200}));
  Result<EditorTimerStop> timer = context.StartTimer(1ns, [&] { ++ticks; });
  EXPECT_TRUE(timer.ok());
  EXPECT_TRUE(timer.value);
  EXPECT_EQ(interval, 1ns);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(context.MarkDirty().ok());

  // A copy shares the service.
  const EditorContext copy = context;
  // The copy's edits land in the target given to the original, since both refer to the same one.
  EXPECT_TRUE(copy.Parameters.BeginEdit(7).ok());
  EXPECT_TRUE(copy.Parameters.PerformEdit(7, 0.25).ok());
  EXPECT_TRUE(copy.Parameters.EndEdit(7).ok());
  EXPECT_EQ(target->calls,
            (std::vector<std::string>{"begin 7 0.000000", "perform 7 0.250000", "end 7 0.000000"}));
}

}  // namespace
}  // namespace tessel::plugin
