// The edit controller: UTF-16 fields, parameter descriptions, texts and conversions, the
// controller's value writes, the component handler slot and the notifications through it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_processor.h"
#include "plugin/helpers.h"
#include "vst3/errors.h"

namespace tessel::plugin {
namespace {

using testing::ctlProcessor;
using testing::fakeHandler;
using testing::instance;

// Neither value may move the stored parameter in SetParamNormalizedCases. NaN never equals itself,
// so the check on the observed NaN uses std::isnan instead of EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads up to the first zero unit, so it suits only fields that are known to be terminated.
std::u16string fieldText(const vst3::char16* f) {
  return std::u16string(f);
}

// ---- putUTF16 / takeUTF16 ----

TEST(UTF16Fields, PutCutsOnCharacterBoundaries) {
  // Four UTF-8 bytes, but a surrogate pair in UTF-16. After 126 single units the pair would fill
  // units 126 and 127, and the last one is needed for the terminating zero, so the whole character
  // is dropped. After 125 units it just fits.
  const std::string emoji = "\xF0\x9F\x8E\xB5";  // U+1F3B5, two UTF-16 units
  struct testCase {
    const char* name;
    std::string text;
    // Expected text counts one U+FFFD for each rejected byte: the five bytes C0 AF ED A0 80 give
    // five of them. The literal after \xFF is split in two because a hex escape would otherwise
    // take the following b as another digit.
    std::u16string want;
  } cases[] = {
      {"short ASCII", "Bit Depth", u"Bit Depth"},
      {"200 characters keep 127", std::string(200, 'x'), std::u16string(127, u'x')},
      {"exactly 127 stay whole", std::string(127, 'y'), std::u16string(127, u'y')},
      {"pair across the cut drops its first half", std::string(126, 'a') + emoji,
       std::u16string(126, u'a')},
      {"pair just before the cut stays", std::string(125, 'a') + emoji + "zz",
       std::u16string(125, u'a') + u"\U0001F3B5"},
      {"two-byte and three-byte characters", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
       u"\u00E9t\u00E9 \u20AC"},
      {"invalid bytes become U+FFFD",
       "a\xFF"
       "b\xC3",
       u"a\uFFFDb\uFFFD"},
      {"overlong and surrogate forms are invalid", "\xC0\xAF\xED\xA0\x80",
       u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"empty", "", u""},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two units longer than the field, so a write past unit 127 lands in the array and shows up as
    // a missing '#'. The longest expected text has 127 units, which keeps the index size + 1 at
    // 128 or below.
    vst3::char16 f[130];
    std::fill(std::begin(f), std::end(f), u'#');
    putUTF16(c.text, f);
    EXPECT_EQ(fieldText(f), c.want);
    EXPECT_EQ(f[c.want.size()], 0);
    // Nothing beyond the terminating zero is written, and never past the 128-unit field.
    EXPECT_EQ(f[c.want.size() + 1], u'#');
    EXPECT_EQ(f[128], u'#');
  }
  // A null destination has no result to compare; the call only has to return.
  putUTF16("ignored", nullptr);
}

TEST(UTF16Fields, TakeDecodesUpToTheZeroOrTheFieldEnd) {
  EXPECT_EQ(takeUTF16(nullptr), "");
  const std::vector<vst3::char16> plain = testing::field("24");
  EXPECT_EQ(takeUTF16(plain.data()), "24");
  // D83C DFB5 combines to 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5, which must come back as one
  // four-byte UTF-8 character.
  const vst3::char16 pair[] = {u'a', 0xD83C, 0xDFB5, u'b', 0};
  EXPECT_EQ(takeUTF16(pair),
            "a\xF0\x9F\x8E\xB5"
            "b");
  // A low half with nothing before it and a high half followed by the zero each decode to U+FFFD,
  // and the x between them survives.
  const vst3::char16 unpaired[] = {0xDC00, u'x', 0xD800, 0};
  EXPECT_EQ(takeUTF16(unpaired), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  // A field without a zero is read to its 128th unit only.
  std::vector<vst3::char16> full(200, u'q');
  // Reading takes all 128 units, whereas putUTF16 fills at most 127 and ends with a zero.
  EXPECT_EQ(takeUTF16(full.data()), std::string(128, 'q'));
  // A round trip through the field keeps the text.
  vst3::char16 f[128];
  putUTF16("Dither \xE2\x80\x93 Gau\xC3\x9F", f);
  EXPECT_EQ(takeUTF16(f), "Dither \xE2\x80\x93 Gau\xC3\x9F");
}

// ---- Parameter descriptions, texts and conversions ----

class ControllerTest : public ::testing::Test {
 protected:
  // Each test gets a fresh instance. The tests below count on its two parameters: id 0 is in dB,
  // runs from 0 to 10 and starts at normalized 0.5; id 1 is the list "Mode" with three choices. A
  // failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    inst = instance::make<ctlProcessor>(
        [](ctlProcessor& p) { testing::addTwoParameters(p.Params()); });
    ASSERT_TRUE(inst);
    h = inst->handle;
  }
  ctlProcessor& proc() { return inst->proc<ctlProcessor>(); }

  // Owns the instance and outlives the locals of a test body. A test that registers a local
  // fakeHandler therefore has to clear the slot before it ends, or the instance would later
  // release a destroyed handler.
  std::unique_ptr<instance> inst;
  uint64_t h = 0;
};

TEST_F(ControllerTest, ParameterInfoFillsTheWholeRecord) {
  EXPECT_EQ(CoreEditControllerGetParameterCount(h), 2);
  vst3::ParameterInfo info;
  // The fill pattern makes a field that was not written visible: title[100] lies far behind the
  // four letters of "Mode" and reads as zero only if the whole record was set.
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(CoreEditControllerGetParameterInfo(h, 1, &info), vst3::kResultOk);
  EXPECT_EQ(info.id, 1u);
  EXPECT_EQ(fieldText(info.title), u"Mode");
  EXPECT_EQ(fieldText(info.shortTitle), u"Mode");
  EXPECT_EQ(fieldText(info.units), u"");
  // The step count is one less than the number of choices.
  EXPECT_EQ(info.stepCount, 2);
  EXPECT_EQ(info.defaultNormalizedValue, 0);
  EXPECT_EQ(info.unitId, 0);
  EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList);
  // Unused units of the text fields are zero, as hosts compare records whole.
  EXPECT_EQ(info.title[100], 0);

  ASSERT_EQ(CoreEditControllerGetParameterInfo(h, 0, &info), vst3::kResultOk);
  EXPECT_EQ(fieldText(info.units), u"dB");
  EXPECT_EQ(info.defaultNormalizedValue, 0.5);
  EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate);
  EXPECT_EQ(proc().log->calls("IEditController.getParameterInfo").back().ints[0], 0);
}

TEST_F(ControllerTest, ParameterInfoRefusesOtherIndicesAndLeavesTheRecord) {
  // With two parameters, 2 is the first index past the end.
  for (vst3::int32 index : {-1, 2, 1000}) {
    vst3::ParameterInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(CoreEditControllerGetParameterInfo(h, index, &info), vst3::kResultFalse) << index;
    // Four untouched fill bytes read as one id, which shows that a refused call wrote nothing
    // there.
    EXPECT_EQ(info.id, 0x5A5A5A5Au);
  }
  EXPECT_EQ(CoreEditControllerGetParameterInfo(h, 0, nullptr), vst3::kInvalidArgument);
}

TEST(ControllerTitles, LongAndSurrogateCutTitles) {
  const std::string emoji = "\xF0\x9F\x8E\xB5";
  // The second title needs 128 units and loses its final character, while the same character used
  // alone as the unit fits and must stay whole.
  auto inst = instance::make<ctlProcessor>([&](ctlProcessor& p) {
    (void)p.Params().Add(param::New(0, std::string(200, 'n')).Build(),
                         param::New(1, std::string(126, 's') + emoji).Unit(emoji).Build());
  });
  ASSERT_TRUE(inst);
  vst3::ParameterInfo info;
  ASSERT_EQ(CoreEditControllerGetParameterInfo(inst->handle, 0, &info), vst3::kResultOk);
  EXPECT_EQ(fieldText(info.title), std::u16string(127, u'n'));
  EXPECT_EQ(info.title[127], 0);
  ASSERT_EQ(CoreEditControllerGetParameterInfo(inst->handle, 1, &info), vst3::kResultOk);
  EXPECT_EQ(fieldText(info.title), std::u16string(126, u's'));
  EXPECT_EQ(fieldText(info.units), u"\U0001F3B5");
}

TEST_F(ControllerTest, TextsAndConversions) {
  vst3::char16 text[128];
  // With two steps, 0.5 is plain value 1, the middle choice.
  ASSERT_EQ(CoreEditControllerGetParamStringByValue(h, 1, 0.5, text), vst3::kResultOk);
  EXPECT_EQ(fieldText(text), u"B");
  // 0.25 of the range 0 to 10 is 2.5, shown with two decimals.
  ASSERT_EQ(CoreEditControllerGetParamStringByValue(h, 0, 0.25, text), vst3::kResultOk);
  EXPECT_EQ(fieldText(text), u"2.50");
  // A null string still succeeds; an unknown id does not.
  EXPECT_EQ(CoreEditControllerGetParamStringByValue(h, 0, 0.25, nullptr), vst3::kResultOk);
  EXPECT_EQ(CoreEditControllerGetParamStringByValue(h, 9, 0.25, text), vst3::kResultFalse);

  double value = -1;
  // Lower-case input is accepted. It selects the last choice, plain value 2 of 2, hence 1.0.
  ASSERT_EQ(CoreEditControllerGetParamValueByString(h, 1, testing::field("c").data(), &value),
            vst3::kResultOk);
  EXPECT_EQ(value, 1.0);
  ASSERT_EQ(CoreEditControllerGetParamValueByString(h, 0, testing::field("7.5").data(), &value),
            vst3::kResultOk);
  EXPECT_EQ(value, 0.75);
  // Failures leave the result as it was.
  value = -1;
  EXPECT_EQ(CoreEditControllerGetParamValueByString(h, 1, testing::field("D").data(), &value),
            vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetParamValueByString(h, 9, testing::field("1").data(), &value),
            vst3::kResultFalse);
  EXPECT_EQ(CoreEditControllerGetParamValueByString(h, 0, testing::field("1").data(), nullptr),
            vst3::kInvalidArgument);
  EXPECT_EQ(value, -1);

  EXPECT_EQ(CoreEditControllerNormalizedParamToPlain(h, 0, 0.3), 3.0);
  EXPECT_EQ(CoreEditControllerPlainParamToNormalized(h, 1, 2), 1.0);
  // Unknown ids and instances give the input back.
  EXPECT_EQ(CoreEditControllerNormalizedParamToPlain(h, 9, 0.3), 0.3);
  EXPECT_EQ(CoreEditControllerPlainParamToNormalized(h, 9, 42), 42);
  EXPECT_EQ(CoreEditControllerNormalizedParamToPlain(0, 0, 0.3), 0.3);
  EXPECT_EQ(CoreEditControllerPlainParamToNormalized(999999, 0, 42), 42);

  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 0), 0.5);
  // Unlike the two conversions, which return their input, reading the value of an unknown id or
  // instance gives 0.
  EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 9), 0);
  EXPECT_EQ(CoreEditControllerGetParamNormalized(999999, 0), 0);
  EXPECT_EQ(proc().log->calls("IEditController.getParamNormalized").front().f, 0.5);
}

TEST(ControllerNullString, ParsesTheEmptyText) {
  auto inst = instance::make<ctlProcessor>([](ctlProcessor& p) {
    (void)p.Params().Add(param::New(0, "Empty means two")
                             .Range(0, 4)
                             .Formatter(nullptr,
                                        [](std::string_view s) -> Result<double> {
                                          // The parser returns a plain value: 2 in the range 0 to
                                          // 4 becomes normalized 0.5. It refuses everything but
                                          // the empty text, so a success proves that a null string
                                          // arrived here as empty.
                                          if (s.empty()) return {2, {}};
                                          return {0, Error(param::ErrInvalidNumber)};
                                        })
                             .Build(),
                         param::New(1, "Number").Build());
  });
  ASSERT_TRUE(inst);
  double value = -1;
  ASSERT_EQ(CoreEditControllerGetParamValueByString(inst->handle, 0, nullptr, &value),
            vst3::kResultOk);
  EXPECT_EQ(value, 0.5);
  // Without a parser the empty text is no number.
  EXPECT_EQ(CoreEditControllerGetParamValueByString(inst->handle, 1, nullptr, &value),
            vst3::kResultFalse);
  EXPECT_EQ(value, 0.5);
}

// The host's writes and the editor's (EditParamNormalized): a value that does not move is a
// host's echo and changes nothing, but the editor's is the user's choice and reaches the processor.
TEST_F(ControllerTest, SetParamNormalizedCases) {
  struct testCase {
    const char* name;
    bool editor;
    vst3::ParamID id;
    double value;
    vst3::tresult want;
    // Also checked in the rows for id 9, where parameter 0 must stay as it was.
    double stored;                   // parameter 0 afterwards
    std::optional<double> reported;  // ControllerParameterChanged, if called
  } cases[] = {
      {"in range", false, 0, 0.25, vst3::kResultOk, 0.25, 0.25},
      {"above 1 is clamped", false, 0, 1.5, vst3::kResultOk, 1.0, 1.0},
      {"below 0 is clamped", false, 0, -3, vst3::kResultOk, 0.0, 0.0},
      {"the same value is no change", false, 0, 0.5, vst3::kResultOk, 0.5, std::nullopt},
      {"an echo within 1e-6 is no change", false, 0, 0.5 + 0.9e-6, vst3::kResultOk, 0.5,
       std::nullopt},
      {"a move beyond 1e-6", false, 0, 0.5 - 2e-6, vst3::kResultOk, 0.5 - 2e-6, 0.5 - 2e-6},
      {"NaN changes nothing", false, 0, kNaN, vst3::kResultOk, 0.5, std::nullopt},
      {"infinity changes nothing", false, 0, kInf, vst3::kResultOk, 0.5, std::nullopt},
      {"unknown id", false, 9, 0.25, vst3::kResultFalse, 0.5, std::nullopt},
      {"the editor's same value is chosen", true, 0, 0.5, vst3::kResultOk, 0.5, 0.5},
      {"the editor's move within 1e-6 is chosen", true, 0, 0.5 + 0.9e-6, vst3::kResultOk,
       0.5 + 0.9e-6, 0.5 + 0.9e-6},
      {"the editor's value above 1 is clamped", true, 0, 1.5, vst3::kResultOk, 1.0, 1.0},
      {"the editor's NaN changes nothing", true, 0, kNaN, vst3::kResultOk, 0.5, std::nullopt},
      {"the editor's unknown id", true, 9, 0.25, vst3::kResultFalse, 0.5, std::nullopt},
  };
  // Row order matters. Each host row logs two set calls, the reset and its own, so the NaN row at
  // zero-based position 6 is entry 2 * 6 + 1 = 13, the index used after the loop. A host row
  // inserted before it shifts that index.
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset is a host write too, so it does not undo an editor move smaller than 1e-6. The row
    // that stores 0.5 + 0.9e-6 must be followed by one that does not depend on starting at 0.5,
    // such as the clamped 1.5.
    ASSERT_EQ(CoreEditControllerSetParamNormalized(h, 0, 0.5), vst3::kResultOk);
    // Drops the change that the reset itself may have reported, so that only the row's own report
    // is counted.
    proc().log->controllerChanges.clear();
    // The editor's path returns an error value, which toResult turns into the same kind of code
    // that the host's path returns.
    const vst3::tresult result = c.editor
                                     ? toResult(inst->impl().EditParamNormalized(c.id, c.value))
                                     : CoreEditControllerSetParamNormalized(h, c.id, c.value);
    EXPECT_EQ(result, c.want);
    EXPECT_EQ(CoreEditControllerGetParamNormalized(h, 0), c.stored);
    if (c.reported) {
      ASSERT_EQ(proc().log->controllerChanges.size(), 1u);
      EXPECT_EQ(proc().log->controllerChanges[0].first, c.id);
      EXPECT_EQ(proc().log->controllerChanges[0].second, *c.reported);
    } else {
      EXPECT_TRUE(proc().log->controllerChanges.empty());
    }
  }
  // The observer sees the value as the host passed it.
  EXPECT_TRUE(std::isnan(proc().log->calls("IEditController.setParamNormalized")[13].f));
  EXPECT_EQ(CoreEditControllerSetParamNormalized(0, 0, 0.5), vst3::kResultFalse);
}

TEST_F(ControllerTest, AnExceptionInAHostCallFailsThatCallOnly) {
  proc().throwOn = "IEditController.getParameterInfo";
  vst3::ParameterInfo info;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CoreEditControllerGetParameterInfo(h, 0, &info), vst3::kResultFalse);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(log.rfind("tessel: panic in CoreEditControllerGetParameterInfo: ", 0), 0u) << log;
  // With the throw switched off, the same instance has to answer normally again.
  proc().throwOn.clear();
  EXPECT_EQ(CoreEditControllerGetParameterInfo(h, 0, &info), vst3::kResultOk);
}

TEST(ControllerUnknownInstance, FailureValues) {
  vst3::ParameterInfo info;
  vst3::char16 text[128];
  double v = 0;
  for (uint64_t handle : {uint64_t{0}, uint64_t{987654}}) {
    EXPECT_EQ(CoreEditControllerGetParameterCount(handle), 0);
    EXPECT_EQ(CoreEditControllerGetParameterInfo(handle, 0, &info), vst3::kResultFalse);
    EXPECT_EQ(CoreEditControllerGetParamStringByValue(handle, 0, 0, text), vst3::kResultFalse);
    // A null string is legal for a known instance, so the failure here comes from the handle.
    EXPECT_EQ(CoreEditControllerGetParamValueByString(handle, 0, nullptr, &v), vst3::kResultFalse);
    EXPECT_EQ(CoreEditControllerSetComponentHandler(handle, nullptr), vst3::kResultFalse);
  }
}

// ---- The component handler ----

TEST_F(ControllerTest, HandlerReferencesAfterSetReplaceAndClear) {
  fakeHandler first;
  fakeHandler second;
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, first.get()), vst3::kResultOk);
  // One reference belongs to the test's own object, the other to the controller's slot.
  EXPECT_EQ(first.refs, 2);
  // The same handler again adds one and releases one.
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, first.get()), vst3::kResultOk);
  EXPECT_EQ(first.refs, 2);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, second.get()), vst3::kResultOk);
  EXPECT_EQ(first.refs, 1);
  EXPECT_EQ(second.refs, 2);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
  EXPECT_EQ(second.refs, 1);
  EXPECT_TRUE(first.calls.empty());
  EXPECT_TRUE(second.calls.empty());

  const auto observed = proc().log->calls("IEditController.setComponentHandler");
  ASSERT_EQ(observed.size(), 4u);
  // The observer logs 1 when a handler is passed and 0 for null; entries 2 and 3 are the call with
  // the second handler and the clearing call.
  EXPECT_EQ(observed[2].ints[0], 1);
  EXPECT_EQ(observed[3].ints[0], 0);
}

TEST(ControllerHandler, FinalReleaseGivesTheReferenceBack) {
  fakeHandler handler;
  {
    // The inner scope destroys the instance while the handler is still alive, so the last release
    // can be counted.
    auto inst = instance::make<ctlProcessor>([](ctlProcessor&) {});
    ASSERT_TRUE(inst);
    ASSERT_EQ(CoreEditControllerSetComponentHandler(inst->handle, handler.get()), vst3::kResultOk);
    EXPECT_EQ(handler.refs, 2);
  }
  EXPECT_EQ(handler.refs, 1);
}

TEST_F(ControllerTest, NotificationsReachTheHandlerAndBalanceReferences) {
  componentWrapper& w = inst->wrapper();
  // Without a handler nothing happens.
  w.notifyParamBeginEdit(0);
  w.notifyLatencyChanged();

  fakeHandler handler;
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, handler.get()), vst3::kResultOk);
  w.notifyParamBeginEdit(0);
  w.notifyParamPerformEdit(0, 0.5);
  w.notifyParamEndEdit(0);
  w.notifyLatencyChanged();
  // The exact list also shows that the two calls made before a handler was set were not kept and
  // delivered later.
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"begin 0", "perform 0 0.500000", "end 0", "restart 8"}));
  EXPECT_EQ(handler.refs, 2);

  // The caller receives a reference of its own, which raises the count to 3, and must release it
  // through the table.
  vst3::IComponentHandler* held = w.retainComponentHandler();
  EXPECT_EQ(held, handler.get());
  EXPECT_EQ(handler.refs, 3);
  held->vtbl->release(held);

  // A table without the edit methods is skipped.
  fakeHandler bare(false, false);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, bare.get()), vst3::kResultOk);
  w.notifyParamBeginEdit(0);
  w.notifyLatencyChanged();
  // Skipping a missing method must still leave the count balanced.
  EXPECT_EQ(bare.refs, 2);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
  EXPECT_EQ(bare.refs, 1);
}

TEST_F(ControllerTest, MarkEditorDirty) {
  componentWrapper& w = inst->wrapper();
  EXPECT_TRUE(Is(w.markEditorDirty(), Error(vst3::ErrNotImplemented)));

  // A handler without IComponentHandler2 is only asked.
  fakeHandler plain;
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, plain.get()), vst3::kResultOk);
  EXPECT_TRUE(Is(w.markEditorDirty(), Error(vst3::ErrNotImplemented)));
  // The handler is queried once, and the failed query leaves no reference behind.
  EXPECT_EQ(plain.queries, 1);
  EXPECT_TRUE(plain.calls.empty());
  EXPECT_EQ(plain.refs, 2);

  fakeHandler dirty(true);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, dirty.get()), vst3::kResultOk);
  // A false error value means success.
  EXPECT_FALSE(w.markEditorDirty());
  EXPECT_EQ(dirty.calls, std::vector<std::string>{"dirty 1"});
  EXPECT_EQ(dirty.refs, 2);  // the interface asked for is released again

  // A handler that has the interface but refuses the call yields the same error as one without it,
  // and the queried interface is still released.
  dirty.dirtyResult = vst3::kResultFalse;
  EXPECT_TRUE(Is(w.markEditorDirty(), Error(vst3::ErrNotImplemented)));
  EXPECT_EQ(dirty.refs, 2);
  ASSERT_EQ(CoreEditControllerSetComponentHandler(h, nullptr), vst3::kResultOk);
}

}  // namespace
}  // namespace tessel::plugin
