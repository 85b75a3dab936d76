// The five state calls between host streams and the component: what is written, what is read
// from where, the latency check, the editor state, and loads that fail changing nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "fake_processor.h"
#include "memory_stream.h"
#include "vst3/stream.h"

namespace tessel::plugin {
namespace {

using testing::ctlProcessor;
using testing::editorStateProcessor;
using testing::fakeHandler;
using testing::instance;
using testing::statefulProcessor;
using vst3test::MemoryStream;

// A state block written by hand: header, records, and a custom block unless custom is none.
std::vector<uint8_t> stateBytes(const std::vector<std::pair<uint32_t, double>>& records,
                                std::optional<std::vector<uint8_t>> custom, uint32_t version = 2) {
  // The block starts with 6 bytes of magic, the version at offset 6 and the record count at 10.
  // From 14 come the records, 12 bytes each (4 for the ID, 8 for the value), and then a 4-byte
  // flag for the custom block. Version 2 puts an 8-byte length before the custom bytes.
  std::vector<uint8_t> b{'T', 'E', 'S', 'S', 'E', 'L'};
  auto u32 = [&](uint32_t v) {
    // The lowest byte goes first, whatever the machine's own order is: version 2 becomes 02 00 00
    // 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u64 = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(version);
  u32(static_cast<uint32_t>(records.size()));
  for (const auto& [id, value] : records) {
    u32(id);
    // The value is stored as its exact bit pattern, so it comes back without rounding: 0.25 is
    // written as 0x3FD0000000000000, lowest byte first.
    u64(std::bit_cast<uint64_t>(value));
  }
  // std::nullopt writes a flag of 0 and ends the block here. An empty vector is something else: it
  // writes a flag of 1 and, in version 2, a length of 0.
  u32(custom ? 1 : 0);
  if (custom) {
    // In a version 1 block the custom bytes follow the flag directly, with no length before them.
    if (version >= 2) u64(custom->size());
    b.insert(b.end(), custom->begin(), custom->end());
  }
  return b;
}

// Each test gets a fresh component with two parameters, 0 and 1, and a processor that keeps a
// custom block of its own. The tests act through the handle h, as a host would, and look into the
// processor with proc().
class StateCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst = instance::make<statefulProcessor>(
        [](statefulProcessor& p) { testing::addTwoParameters(p.Params()); });
    // A fatal failure in SetUp keeps the test body from running, so the tests can use inst and h
    // without checking them.
    ASSERT_TRUE(inst);
    h = inst->handle;
  }
  statefulProcessor& proc() { return inst->proc<statefulProcessor>(); }
  // Reads both parameters through the controller's call, parameter 0 first, so a test sees what a
  // host would see.
  std::vector<double> values() {
    return {CoreEditControllerGetParamNormalized(h, 0), CoreEditControllerGetParamNormalized(h, 1)};
  }

  // Owns the component that h names, so it has to live as long as the handle is in use.
  std::unique_ptr<instance> inst;
  uint64_t h = 0;
};

TEST_F(StateCallsTest, GetStateWritesTheWholeBlockInOneWrite) {
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 0, 0.25), vst3::kResultOk);
  MemoryStream out;
  ASSERT_EQ(CoreComponentGetState(h, out.stream()), vst3::kResultOk);
  // Parameter 1 was never set and is still written, with its starting value of 0.0. The custom
  // block C1 is what a new processor holds. The whole block has 14 + 24 + 4 + 8 + 2 = 52 bytes.
  EXPECT_EQ(out.data, stateBytes({{0, 0.25}, {1, 0.0}}, std::vector<uint8_t>{'C', '1'}));
  // A single write means the block is put together in full before the stream sees any of it.
  EXPECT_EQ(out.writeCalls, 1);

  // The controller's state is the same bytes when there is no editor state.
  MemoryStream controller;
  ASSERT_EQ(CoreEditControllerGetState(h, controller.stream()), vst3::kResultOk);
  EXPECT_EQ(controller.data, out.data);
  // The controller's call fetches the component's state, so that is logged twice: once for the
  // direct call and once for the call made through the controller.
  EXPECT_EQ(proc().log->calls("IComponent.getState").size(), 2u);
  EXPECT_EQ(proc().log->calls("IEditController.getState").size(), 1u);
}

TEST_F(StateCallsTest, GetStateFailures) {
  MemoryStream shortWrite;
  // The stream takes 10 of the 52 bytes. A write cut short counts as a failure, even though the
  // stream itself reports no error.
  shortWrite.writeLimit = 10;
  EXPECT_EQ(CoreComponentGetState(h, shortWrite.stream()), vst3::kResultFalse);
  MemoryStream refusing;
  refusing.writeResult = vst3::kResultFalse;
  EXPECT_EQ(CoreComponentGetState(h, refusing.stream()), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetState(h, refusing.stream()), vst3::kResultFalse);
  EXPECT_EQ(CoreComponentGetState(h, nullptr), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetState(h, nullptr), vst3::kResultFalse);
  MemoryStream out;
  // Handle 0 names no component, and the call gives up before it touches the stream.
  EXPECT_EQ(CoreComponentGetState(0, out.stream()), vst3::kResultFalse);
  EXPECT_EQ(out.writeCalls, 0);
}

TEST_F(StateCallsTest, SetStateReadsFromTheCurrentPositionToTheEnd) {
  const std::vector<uint8_t> block =
      stateBytes({{1, 1.0}, {0, 0.75}}, std::vector<uint8_t>{'C', '2'});
  // Ten bytes the host keeps before our block.
  std::vector<uint8_t> data = block;
  // With these bytes in front, a load that went back to the start of the stream would find 0xEE
  // where the magic should be.
  data.insert(data.begin(), 10, uint8_t{0xEE});
  MemoryStream in(data, 10);
  ASSERT_EQ(CoreComponentSetState(h, in.stream()), vst3::kResultOk);
  // The stream is left at its end, so the whole block was consumed.
  EXPECT_EQ(in.position, static_cast<int64_t>(data.size()));
  // The records were written with parameter 1 first. They are matched by ID and not by place, so
  // parameter 0 still gets 0.75.
  EXPECT_EQ(values(), (std::vector<double>{0.75, 1.0}));
  EXPECT_EQ(proc().custom, (std::vector<uint8_t>{'C', '2'}));
  // The logged length is 52, the bytes from the current position on, and not the 62 of the whole
  // stream.
  EXPECT_EQ(proc().log->calls("IComponent.setState").back().ints[0],
            static_cast<int64_t>(block.size()));
}

TEST_F(StateCallsTest, SetStateOfAStreamThatCannotSeekReadsInChunks) {
  // The rest of the block takes 14 + 12 + 4 + 8 = 38 bytes, so 4962 custom bytes make exactly
  // 5000, more than one chunk of 4096.
  std::vector<uint8_t> custom(4962, 'x');
  custom[0] = 'C';
  const std::vector<uint8_t> block = stateBytes({{0, 0.125}}, custom);
  ASSERT_EQ(block.size(), 5000u);
  MemoryStream in(block);
  // Without a position the remaining length cannot be worked out in advance, so the load has to
  // read until the data runs out.
  in.tellResult = vst3::kNotImplemented;
  ASSERT_EQ(CoreComponentSetState(h, in.stream()), vst3::kResultOk);
  // The first request is filled with 4096 bytes and the second gets the remaining 904. A read that
  // comes back short marks the end, so there is no third request.
  EXPECT_EQ(in.readRequests, (std::vector<int32_t>{4096, 4096}));
  EXPECT_EQ(values()[0], 0.125);
  EXPECT_EQ(proc().custom.size(), 4962u);
}

TEST_F(StateCallsTest, SetStateRefusesWhatItCannotRead) {
  // Sets a value that differs from the 1.0 in the good block, so that any load that got through
  // would show at the end.
  ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 0, 0.25), vst3::kResultOk);
  const std::vector<uint8_t> good = stateBytes({{0, 1.0}}, std::vector<uint8_t>{'C', '9'});

  MemoryStream overLimit(good);
  // The bytes are good, but the stream claims one byte more than the limit. The size is checked
  // before reading, so no read request is made.
  overLimit.reportedSize = vst3::MaxStreamSize + 1;
  EXPECT_EQ(CoreComponentSetState(h, overLimit.stream()), vst3::kResultFalse);
  EXPECT_TRUE(overLimit.readRequests.empty());

  MemoryStream failing(good);
  failing.readResult = vst3::kNoInterface;
  EXPECT_EQ(CoreComponentSetState(h, failing.stream()), vst3::kResultFalse);

  EXPECT_EQ(CoreComponentSetState(h, nullptr), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerSetComponentState(h, nullptr), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerSetState(h, nullptr), vst3::kResultFalse);
  MemoryStream unknown(good);
  EXPECT_EQ(CoreComponentSetState(0, unknown.stream()), vst3::kResultFalse);
  // An unknown handle is refused before anything is read, so the host's stream stays where it was.
  EXPECT_TRUE(unknown.readRequests.empty());

  // One look at the end covers all the refused calls above, because any of them could have changed
  // the value or the custom block.
  EXPECT_EQ(values()[0], 0.25);
  EXPECT_EQ(proc().custom, (std::vector<uint8_t>{'C', '1'}));
}

TEST_F(StateCallsTest, AnEmptyStreamReachesTheStateManager) {
  MemoryStream empty;
  // Zero bytes are no special case for the stream code: they are handed on, logged with length 0,
  // and refused when the header is read.
  EXPECT_EQ(CoreComponentSetState(h, empty.stream()), vst3::kResultFalse);
  const auto calls = proc().log->calls("IComponent.setState");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].ints[0], 0);
  // The host only gets kResultFalse. Calling the component directly shows the text behind it,
  // where each layer has put its own step in front of the cause.
  EXPECT_EQ(inst->impl().SetState({}).Text(),
            "set component state: read state header: state: end of data");
}

// Blocks that must not load: each fails and leaves the parameters and the processor's own block
// as they were, even where the processor already took its block before the failure.
TEST_F(StateCallsTest, FailedLoadsChangeNothing) {
  const std::vector<uint8_t> custom{'C', 'n', 'e', 'w'};
  const std::vector<uint8_t> good = stateBytes({{0, 1.0}, {1, 1.0}}, custom);
  // Returns a copy of the good block with some bytes overwritten from the given offset on. The
  // length stays the same, so a case differs from the good block only in the field it names.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  // This is 42: the header of 14, two records of 12 and the flag of 4. The length field fills
  // bytes 42 to 49, and the custom bytes start at lengthAt + 8 = 50.
  const size_t lengthAt = 14 + 2 * 12 + 4;
  // A patch of one byte changes only the lowest byte of the length. It was 4, so {0} leaves four
  // bytes that belong to nothing, and {5} asks for one byte more than there is. {0, 0, 0, 0x10}
  // makes it 0x10000000, which is 256 MiB. A count of four 0xFF bytes is -1 when read as a signed
  // number.
  struct testCase {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"wrong magic", patched(0, {'T', 'E', 'S', 'S', 'E', 'X'})},
      {"version 0", patched(6, {0, 0, 0, 0})},
      {"version 3", patched(6, {3, 0, 0, 0})},
      {"negative count", patched(10, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"count beyond the records", patched(10, {200, 0, 0, 0})},
      {"custom length zero", patched(lengthAt, {0})},
      {"custom length one long", patched(lengthAt, {5})},
      {"custom length over the limit", patched(lengthAt, {0, 0, 0, 0x10})},
      {"custom block refused by the processor", patched(lengthAt + 8, {'X'})},
  };
  std::vector<testCase> all(std::begin(cases), std::end(cases));
  // Adds every shorter start of the good block, from 0 to 53 of its 54 bytes, so that the data
  // ends once at each possible place in each field.
  for (size_t n = 0; n < good.size(); ++n) {
    all.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + n)});
  }
  for (const testCase& c : all) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    // The old state is set again for each case. Its values differ from the 1.0 and the custom
    // block in the good data, so even a partly applied load is seen.
    ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 0, 0.25), vst3::kResultOk);
    ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 1, 0.5), vst3::kResultOk);
    proc().custom = {'C', 'o', 'l', 'd'};
    MemoryStream in(c.bytes);
    EXPECT_EQ(CoreComponentSetState(h, in.stream()), vst3::kResultFalse);
    EXPECT_EQ(values(), (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(proc().custom, (std::vector<uint8_t>{'C', 'o', 'l', 'd'}));
  }
  // The block itself is fine.
  MemoryStream in(good);
  // Loading the unpatched block on the same component also shows that the failed loads before it
  // left nothing that gets in the way.
  EXPECT_EQ(CoreComponentSetState(h, in.stream()), vst3::kResultOk);
  EXPECT_EQ(values(), (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(proc().custom, custom);
}

TEST_F(StateCallsTest, ALoadThatChangesTheLatencyTellsTheHost) {
  fakeHandler handler;
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, handler.get()), vst3::kResultOk);
  // By now the processor has been given its latency notifier exactly once. The end of this test
  // calls that notifier.
  EXPECT_EQ(proc().log->latencyNotifiers, 1);

  // Same latency (two bytes of custom block): no restart.
  MemoryStream same(stateBytes({}, std::vector<uint8_t>{'C', '3'}));
  ASSERT_EQ(CoreComponentSetState(h, same.stream()), vst3::kResultOk);
  EXPECT_TRUE(handler.calls.empty());

  // The latency of this processor follows the length of its custom block, and three bytes instead
  // of two change it. This load goes through the controller's call, which has to make the same
  // check as the component's.
  MemoryStream longer(stateBytes({}, std::vector<uint8_t>{'C', '4', '4'}));
  ASSERT_EQ(CoreEditControllerSetComponentState(h, longer.stream()), vst3::kResultOk);
  // The 8 is the VST 3 restart flag for a changed latency, and the host is told once.
  EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 8"});

  // A failed load changes nothing, so nothing is reported.
  MemoryStream bad(stateBytes({}, std::vector<uint8_t>{'X'}));
  EXPECT_EQ(CoreComponentSetState(h, bad.stream()), vst3::kResultFalse);
  EXPECT_EQ(handler.calls.size(), 1u);

  // The processor's own notifier reaches the handler too.
  proc().notifier();
  EXPECT_EQ(handler.calls.size(), 2u);
  // The handler is a local of this test, while the component belongs to the fixture and lives
  // longer. It is taken out here so that the component does not keep a pointer to a handler that
  // is gone.
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
}

TEST_F(StateCallsTest, ControllerStateCallsLoadTheComponentState) {
  const std::vector<uint8_t> block =
      stateBytes({{0, 0.5}, {1, 0.5}}, std::vector<uint8_t>{'C', 'x'});
  MemoryStream first(block);
  ASSERT_EQ(CoreComponentSetState(h, first.stream()), vst3::kResultOk);
  // The host syncs the controller with the same bytes: loaded again, same outcome.
  MemoryStream again(block);
  ASSERT_EQ(CoreEditControllerSetComponentState(h, again.stream()), vst3::kResultOk);
  EXPECT_EQ(values(), (std::vector<double>{0.5, 0.5}));
  MemoryStream controller(stateBytes({{0, 0.0}}, std::vector<uint8_t>{'C', 'y'}));
  ASSERT_EQ(CoreEditControllerSetState(h, controller.stream()), vst3::kResultOk);
  // The controller's block had a record for parameter 0 only. A parameter without a record keeps
  // its value, so parameter 1 stays at 0.5.
  EXPECT_EQ(values(), (std::vector<double>{0.0, 0.5}));
  EXPECT_EQ(proc().log->calls("IEditController.setComponentState").size(), 1u);
  EXPECT_EQ(proc().log->calls("IEditController.setState").size(), 1u);
  // One load came from the component's own call and two through the controller's calls, which are
  // also logged under their own names.
  EXPECT_EQ(proc().log->calls("IComponent.setState").size(), 3u);
}

TEST(StateCallsEditor, AnEditorStateIsTheControllersOwn) {
  auto inst = instance::make<editorStateProcessor>(
      [](editorStateProcessor& p) { testing::addTwoParameters(p.Params()); });
  ASSERT_TRUE(inst);
  const uint64_t h = inst->handle;
  auto& proc = inst->proc<editorStateProcessor>();
  MemoryStream out;
  ASSERT_EQ(CoreEditControllerGetState(h, out.stream()), vst3::kResultOk);
  // The editor's bytes are written as they are, with no magic, version or length around them.
  EXPECT_EQ(out.data, (std::vector<uint8_t>{'e', 'd'}));
  // With an editor state present, the controller does not fall back on the component's state as it
  // does for the other processor.
  EXPECT_TRUE(proc.log->calls("IComponent.getState").empty());

  MemoryStream in(std::vector<uint8_t>{'n', 'e', 'w'});
  ASSERT_EQ(CoreEditControllerSetState(h, in.stream()), vst3::kResultOk);
  EXPECT_EQ(proc.editorState, (std::vector<uint8_t>{'n', 'e', 'w'}));
  // These bytes are refused by the processor itself, and its refusal must reach the host as a
  // failure.
  MemoryStream bad(std::vector<uint8_t>{'b', 'a', 'd'});
  EXPECT_EQ(CoreEditControllerSetState(h, bad.stream()), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetState(h, nullptr), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerSetState(h, nullptr), vst3::kResultFalse);
  // The refused bytes and the null streams leave the last accepted editor state in place.
  EXPECT_EQ(proc.editorState, (std::vector<uint8_t>{'n', 'e', 'w'}));
  // 0.5 is the starting value of parameter 0, so none of the controller's calls has touched the
  // parameters.
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 0), 0.5);

  // The component state has no custom block here, and the controller's calls do not reach it.
  MemoryStream component;
  ASSERT_EQ(CoreComponentGetState(h, component.stream()), vst3::kResultOk);
  EXPECT_EQ(component.data, stateBytes({{0, 0.5}, {1, 0.0}}, std::nullopt));
}

// A block with custom data for a processor that keeps none is refused, and its parameter values
// do not stay behind.
TEST(StateCallsNoCustomLoader, RefusedBlockLeavesTheValues) {
  auto inst =
      instance::make<ctlProcessor>([](ctlProcessor& p) { testing::addTwoParameters(p.Params()); });
  ASSERT_TRUE(inst);
  // The record would move parameter 0 from its starting 0.5 to 1.0, so a value applied before the
  // refusal would be seen.
  MemoryStream in(stateBytes({{0, 1.0}}, std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(CoreComponentSetState(inst->handle, in.stream()), vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetParamNormalized(inst->handle, 0), 0.5);
  // The same record without custom data loads, which shows that the custom block alone caused the
  // refusal.
  MemoryStream plain(stateBytes({{0, 1.0}}, std::nullopt));
  EXPECT_EQ(CoreComponentSetState(inst->handle, plain.stream()), vst3::kResultOk);
  EXPECT_EQ(CoreEditControllerGetParamNormalized(inst->handle, 0), 1.0);
}

}  // namespace
}  // namespace tessel::plugin
