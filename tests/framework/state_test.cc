// Tests of the component state format: byte layout, round trips, every load failure, and that a
// failed load changes no parameter.
#include "framework/state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace tessel::state {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Little-endian byte sequences written by hand, independent of the code under test.
struct Bytes {
  std::vector<uint8_t> b;
  // A literal passed here is measured up to its first zero byte, so raw("\x0A\x00") adds one byte,
  // not two. Use u32 or u64 for data that contains zeros.
  Bytes& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // Emits the lowest byte first: 2 becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Copies the bit pattern instead of converting the number, so NaN and out-of-range values reach
  // the loader as written.
  Bytes& f64(double v) { return u64(std::bit_cast<uint64_t>(v)); }
  // One record is 12 bytes: a 4-byte id and an 8-byte normalized value.
  Bytes& rec(uint32_t id, double v) { return u32(id).f64(v); }
  // The header is 14 bytes: 6 of magic, 4 of version and 4 of signed record count. The count is
  // not checked against the records that follow, which lets tests declare a wrong one.
  Bytes& head(uint32_t version, int32_t count) { return raw("TESSEL").u32(version).i32(count); }
};

// Hands out at most one byte per read, to show that no reader is assumed to fill a buffer.
class TrickleReader final : public Reader {
 public:
  explicit TrickleReader(std::span<const uint8_t> data) : inner_(data) {}
  Result<size_t> Read(std::span<uint8_t> buf) override {
    // An empty buffer stays empty, since the minimum is then 0. Otherwise each call yields a
    // single byte, and a 4-byte field takes four reads.
    return inner_.Read(buf.first(std::min<size_t>(buf.size(), 1)));
  }

 private:
  BytesReader inner_;
};

// Accepts `budget` bytes, then fails with its own error (or reports a short count when quiet).
class FailingWriter final : public Writer {
 public:
  FailingWriter(size_t budget, bool quiet) : budget_(budget), quiet_(quiet) {}
  Result<size_t> Write(std::span<const uint8_t> data) override {
    // A write that exactly uses up the budget still succeeds, so the failure falls on the next
    // one. This is how a budget of 6 passes the magic and fails at the version.
    if (data.size() <= budget_) {
      budget_ -= data.size();
      return {data.size(), {}};
    }
    // Takes what still fits and reports that count. With the budget then at 0, every later
    // non-empty write fails too.
    size_t n = budget_;
    budget_ = 0;
    // In quiet mode the short count is the only sign of trouble, so the code under test has to
    // compare counts itself.
    if (quiet_) return {n, {}};
    return {n, Error(failure)};
  }
  static constexpr Sentinel failure{"test: disk full"};

 private:
  size_t budget_;
  bool quiet_;
};

class StateTest : public ::testing::Test {
 protected:
  // The ids are registered as 10, 0, 3, which is not numeric order, so the save tests can tell
  // registration order from sorting by id. Mode's default of 2 in the range 0 to 4 is 0.5 when
  // normalized.
  void SetUp() override {
    gain = param::New(10, "Gain").Default(0.25).Build();
    depth = param::New(0, "Bit Depth").Range(1, 32).Steps(31).Default(16).Build();
    mode = param::New(3, "Mode").Range(0, 4).Steps(4).Default(2).Build();
    // An Error converts to true when something failed, so ASSERT_FALSE means success here and
    // throughout these tests.
    ASSERT_FALSE(reg.Add(gain, depth, mode));
  }

  std::vector<double> values() const {
    return {gain->GetNormalized(), depth->GetNormalized(), mode->GetNormalized()};
  }

  // Makes a fresh reader for each call, so the same bytes can be loaded again from the start.
  Error load(const Manager& m, const Bytes& data) {
    BytesReader r(data.b);
    return m.Load(r);
  }

  // A manager whose custom block is `payload`, recording what the loader received.
  Manager withCustom(std::vector<uint8_t> payload) {
    Manager m(&reg);
    // The payload is captured by value because the returned manager outlives this function's
    // parameter.
    m.SetCustomSaveFunc([payload](Writer& w) { return WriteAll(w, payload); });
    // Captures the fixture, so the manager must not be used after the test object has gone.
    m.SetCustomLoadFunc([this](Reader& r) {
      ++loads;
      loaded.clear();
      // Smaller than most payloads, so a block arrives over several reads: 5 bytes need at least
      // two.
      uint8_t c[3];
      for (;;) {
        Result<size_t> got = r.Read(c);
        // Keeps the bytes before looking at the error, since one result can carry both.
        loaded.insert(loaded.end(), c, c + got.value);
        // Reaching the end is the normal way out and counts as success; any other error is passed
        // on. The loop has no other exit, so a reader that kept returning 0 bytes without an error
        // would hang it.
        if (got.err) return Is(got.err, Error(ErrEOF)) ? Error() : got.err;
      }
    });
    return m;
  }

  param::Registry reg;
  std::shared_ptr<param::Parameter> gain, depth, mode;
  // Tells a loader that was never called from one that was called with an empty block, since
  // `loaded` is empty in both cases.
  int loads = 0;
  std::vector<uint8_t> loaded;
};

TEST_F(StateTest, SaveWritesHeaderRecordsInRegistrationOrderAndNoCustomBlock) {
  Manager m(&reg);
  BytesWriter w;
  ASSERT_FALSE(m.Save(w));
  Bytes want;
  // The closing zero marker says that there is no custom block, and no length follows it. The
  // whole state is 14 + 3 * 12 + 4 = 54 bytes.
  want.head(2, 3).rec(10, 0.25).rec(0, depth->GetNormalized()).rec(3, 0.5).u32(0);
  EXPECT_EQ(w.Bytes(), want.b);
}

TEST_F(StateTest, SaveWritesCustomBlockWithMarkerAndLength) {
  BytesWriter w;
  ASSERT_FALSE(withCustom({7, 8, 9}).Save(w));
  Bytes want;
  // A block adds a marker of 1, an 8-byte length and then the payload, so these three bytes make
  // the state 54 + 8 + 3 = 65 bytes long.
  want.head(2, 3).rec(10, 0.25).rec(0, depth->GetNormalized()).rec(3, 0.5).u32(1).u64(3);
  want.b.insert(want.b.end(), {7, 8, 9});
  EXPECT_EQ(w.Bytes(), want.b);
}

TEST_F(StateTest, SixParametersAndProcessorBlockMake271Bytes) {
  param::Registry six;
  for (uint32_t id = 0; id < 6; ++id) ASSERT_FALSE(six.Add(param::New(id, "P").Build()));
  Manager m(&six);
  m.SetCustomSaveFunc([](Writer& w) { return WriteAll(w, std::vector<uint8_t>(173, 0xAB)); });
  BytesWriter w;
  ASSERT_FALSE(m.Save(w));
  // 14 for the header, 6 * 12 = 72 for the records, 4 for the marker, 8 for the length and 173 for
  // the block add up to 271. A change in this total means that the stored layout has changed.
  EXPECT_EQ(w.Bytes().size(), 271u);
}

TEST_F(StateTest, FailingCustomSaverWritesNothingOfTheBlock) {
  Error inner = NewError("custom: broken");
  Manager m(&reg);
  // The saver writes two bytes and then fails. Those bytes must not reach the stream, so the block
  // has to be collected elsewhere before it is written.
  m.SetCustomSaveFunc([&](Writer& w) {
    uint8_t partial[2] = {1, 2};
    (void)WriteAll(w, partial);
    return inner;
  });
  BytesWriter w;
  Error err = m.Save(w);
  EXPECT_EQ(err.Text(), "save custom state: custom: broken");
  EXPECT_TRUE(Is(err, inner));
  // Only the 50 bytes of header and records are present. Not even the marker was written, so the
  // marker must wait until the saver has succeeded.
  EXPECT_EQ(w.Bytes().size(), 14u + 3 * 12);
}

TEST_F(StateTest, SaveReportsEveryWriteStep) {
  struct Case {
    size_t budget;
    std::string prefix;
  };
  // Each budget lands on or inside one field. Values start at 18, 30 and 42, so 37 stops one byte
  // short of the end of parameter 0's value; the marker is at 50, the length at 54 and the block
  // at 62, so 63 fails after one payload byte.
  const Case cases[] = {
      {0, "write state header: "},         {5, "write state header: "},
      {6, "write state version: "},        {10, "write parameter count: "},
      {14, "write parameter 10 id: "},     {18, "write parameter 10 value: "},
      {37, "write parameter 0 value: "},   {50, "write custom state marker: "},
      {54, "write custom state length: "}, {63, "write custom state: "},
  };
  for (const Case& c : cases) {
    for (bool quiet : {false, true}) {
      FailingWriter w(c.budget, quiet);
      Error err = withCustom({1, 2, 3}).Save(w);
      // A writer's own error is kept as the cause. A short count without an error must be turned
      // into ErrShortWrite, or a truncated state would pass as saved.
      const Sentinel& cause = quiet ? ErrShortWrite : FailingWriter::failure;
      EXPECT_EQ(err.Text(), c.prefix + cause.text) << c.budget << " quiet=" << quiet;
      EXPECT_TRUE(Is(err, Error(cause))) << c.budget;
    }
  }
}

TEST_F(StateTest, RoundTripRestoresValuesAndCustomBlock) {
  gain->SetNormalized(0.8);
  depth->SetPlain(24);
  mode->SetPlain(4);
  Manager m = withCustom({42, 43, 44, 45, 46});
  BytesWriter w;
  ASSERT_FALSE(m.Save(w));
  std::vector<double> saved = values();

  // Moves every parameter away from its saved value, so a load that did nothing could not pass.
  gain->SetNormalized(0);
  depth->SetNormalized(0);
  mode->SetNormalized(0);
  // With one byte per read, each field must be assembled from several calls, and the custom block
  // still has to arrive whole and in order.
  TrickleReader r(w.Bytes());
  ASSERT_FALSE(m.Load(r));
  EXPECT_EQ(values(), saved);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded, (std::vector<uint8_t>{42, 43, 44, 45, 46}));
}

TEST_F(StateTest, LoadFailuresChangeNoParameter) {
  // A valid prefix: records that would change every parameter if they were applied.
  auto body = [](uint32_t version) {
    Bytes b;
    b.head(version, 3).rec(10, 1).rec(0, 1).rec(3, 1);
    return b;
  };
  struct Case {
    const char* what;
    Bytes data;
    bool customLoader;
    std::string text;
    const Sentinel* sentinel;
  };
  Bytes badMagic;
  badMagic.raw("TESSEX").u32(2).i32(0).u32(0);
  Bytes shortHeader;
  shortHeader.raw("TES");
  Bytes shortVersion;
  shortVersion.raw("TESSEL").raw("\x02");
  Bytes v0, v3, negative, noCount, shortId, shortValue, overLimit, shortBlock, shortBlockNoLoader;
  v0.head(0, 0).u32(0);
  v3.head(3, 0).u32(0);
  negative.head(2, -1);
  noCount.raw("TESSEL").u32(2);
  // The second record's id is cut off after one byte, following a complete first record that must
  // not have been applied.
  shortId.head(2, 3).rec(10, 1).raw("\x0A\x00");
  // The second record has its id but only two of the value's eight bytes, so the message can
  // already name parameter 0.
  shortValue.head(2, 2).rec(10, 1).u32(0).raw("\x01\x02");
  Bytes noMarker = body(2);
  Bytes noLength = body(2);
  noLength.u32(1).raw("\x05");
  overLimit = body(2);
  // The length is one above the limit and just seven bytes follow. The complaint is about the
  // length, not the end of data, so the limit is checked before the block is read.
  overLimit.u32(1).u64(kMaxCustomStateSize + 1).raw("payload");
  shortBlock = body(2);
  // Declares ten bytes but supplies three. The loader takes those three and treats the end as
  // success, so the shortage is found afterwards, when the remaining seven are skipped.
  shortBlock.u32(1).u64(10).raw("abc");
  shortBlockNoLoader = shortBlock;

  // The two end errors differ by where the data stops: ErrEOF if not a single byte of the field
  // was there, ErrUnexpectedEOF if the field had begun. The expected texts and sentinels depend on
  // this.
  const Case cases[] = {
      {"empty stream", Bytes{}, true, "read state header: state: end of data", &ErrEOF},
      {"short header", shortHeader, true, "read state header: state: unexpected end of data",
       &ErrUnexpectedEOF},
      {"bad magic", badMagic, true, "invalid state format: bad magic header", &ErrInvalidFormat},
      {"no version", shortVersion, true, "read state version: state: unexpected end of data",
       &ErrUnexpectedEOF},
      {"version 0", v0, true, "unsupported state version: 0 (supported: 1..2)",
       &ErrUnsupportedVersion},
      {"version 3", v3, true, "unsupported state version: 3 (supported: 1..2)",
       &ErrUnsupportedVersion},
      {"no count", noCount, true, "read parameter count: state: end of data", &ErrEOF},
      {"negative count", negative, true, "invalid state format: negative parameter count -1",
       &ErrInvalidFormat},
      {"short id", shortId, true, "read parameter id: state: unexpected end of data",
       &ErrUnexpectedEOF},
      {"short value", shortValue, true, "read parameter 0 value: state: unexpected end of data",
       &ErrUnexpectedEOF},
      {"no marker", noMarker, true, "read custom state marker: state: end of data", &ErrEOF},
      {"no length", noLength, true, "read custom state length: state: unexpected end of data",
       &ErrUnexpectedEOF},
      {"length over limit", overLimit, true,
       "invalid state format: custom state length 67108865 exceeds limit 67108864",
       &ErrInvalidFormat},
      {"block shorter than its length", shortBlock, true,
       "skip trailing custom state: state: unexpected end of data", &ErrUnexpectedEOF},
      {"block shorter than its length, no loader", shortBlockNoLoader, false,
       "skip custom state: state: unexpected end of data", &ErrUnexpectedEOF},
  };
  for (const Case& c : cases) {
    std::vector<double> before = values();
    Manager m(&reg);
    loads = 0;
    // With a loader registered, a failure has to come from the data itself. Only the last row runs
    // without one, where the truncated block must win over the missing-loader error.
    if (c.customLoader) m = withCustom({});
    Error err = load(m, c.data);
    EXPECT_EQ(err.Text(), c.text) << c.what;
    EXPECT_TRUE(Is(err, Error(*c.sentinel))) << c.what;
    // Holds even when the failure comes after all the records were read, so values have to be kept
    // aside until the whole stream has been accepted.
    EXPECT_EQ(values(), before) << c.what;
    if (std::string(c.what) == "length over limit") {
      EXPECT_EQ(loads, 0);
    }
  }
}

TEST_F(StateTest, FailingCustomLoaderChangesNoParameter) {
  Error inner = NewError("dither: invalid saved program parameters");
  Manager m(&reg);
  // Fails without reading anything. The custom loader therefore has to run before the parameter
  // values are applied, or gain would already be 0.9.
  m.SetCustomLoadFunc([&](Reader&) { return inner; });
  std::vector<double> before = values();
  Bytes data;
  data.head(2, 1).rec(10, 0.9).u32(1).u64(1).raw("\x04");
  Error err = load(m, data);
  EXPECT_EQ(err.Text(), "load custom state: dither: invalid saved program parameters");
  EXPECT_TRUE(Is(err, inner));
  EXPECT_EQ(values(), before);

  Bytes v1;
  // Version 1 has no length after the marker; the block simply runs to the end of the stream. The
  // order of loading and applying must be the same there.
  v1.head(1, 1).rec(10, 0.9).u32(1).raw("\x04");
  EXPECT_TRUE(Is(load(m, v1), inner));
  EXPECT_EQ(values(), before);
}

TEST_F(StateTest, RecordsAreFilteredClampedAndAppliedInStreamOrder) {
  Manager m(&reg);
  // Moves depth off its default of 16, so the NaN record must leave the current value alone and
  // not reset it to the default.
  depth->SetPlain(8);
  double depthBefore = depth->GetNormalized();
  Bytes data;
  data.head(2, 6)
      .rec(99, 0.5)  // not registered: skipped
      .rec(10, 0.1)  // overwritten below
      .rec(3, 1.5)   // clamped to 1
      .rec(0, kNaN)  // ignored
      .rec(10, 0.6)  // the later record wins
      .rec(0xFFFFFFFF, 1)
      .u32(0);
  ASSERT_FALSE(load(m, data));
  EXPECT_EQ(gain->GetNormalized(), 0.6);
  EXPECT_EQ(mode->GetNormalized(), 1.0);
  EXPECT_EQ(depth->GetNormalized(), depthBefore);

  Bytes low;
  // Repeats the clamping at the lower end and in version 1: -2 becomes 0.
  low.head(1, 1).rec(3, -2).u32(0);
  ASSERT_FALSE(load(m, low));
  EXPECT_EQ(mode->GetNormalized(), 0.0);
}

TEST_F(StateTest, MissingCustomLoaderStillAppliesValuesButReportsIt) {
  Manager m(&reg);
  for (uint32_t version : {1u, 2u}) {
    // Puts gain back to 0 for each version, so the 0.75 below can't be left over from the previous
    // pass.
    gain->SetNormalized(0);
    Bytes data;
    data.head(version, 1).rec(10, 0.75).u32(1);
    if (version == 2) data.u64(4);
    data.raw("abcd");
    Error err = load(m, data);
    // Unlike the other load errors, this one comes with the values already applied. A caller must
    // not read it as a sign that nothing has changed.
    EXPECT_TRUE(err.SameAs(Error(ErrNoCustomLoader))) << version;
    EXPECT_EQ(err.Text(), "state contains custom data but no custom load function is registered");
    EXPECT_EQ(gain->GetNormalized(), 0.75) << version;
  }
}

TEST_F(StateTest, CustomBlockBoundaries) {
  Manager m = withCustom({});
  struct Case {
    const char* what;
    Bytes data;
    std::vector<uint8_t> handed;
  };
  Bytes empty, partial, v1, otherMarker, noBlock;
  empty.head(2, 0).u32(1).u64(0);
  // The bytes after the declared four must not be handed to the loader, and they do not make the
  // load fail either.
  partial.head(2, 0).u32(1).u64(4).raw("wxyz").raw("trailing bytes after the block");
  v1.head(1, 0).u32(1).raw("all the rest");
  otherMarker.head(2, 0).u32(0xDEADBEEF).u64(2).raw("hi");
  const Case cases[] = {
      {"length 0 hands an empty reader", empty, {}},
      {"reader limited to the length", partial, {'w', 'x', 'y', 'z'}},
      {"version 1 hands the rest of the stream",
       v1,
       {'a', 'l', 'l', ' ', 't', 'h', 'e', ' ', 'r', 'e', 's', 't'}},
      {"any non-zero marker means a block", otherMarker, {'h', 'i'}},
  };
  for (const Case& c : cases) {
    loads = 0;
    // Holds a byte that no case expects, so a stale list can't pass for the empty block.
    loaded = {0xEE};
    ASSERT_FALSE(load(m, c.data)) << c.what;
    EXPECT_EQ(loads, 1) << c.what;
    EXPECT_EQ(loaded, c.handed) << c.what;
  }

  // With a zero marker, loading stops there: what follows is not read as a length, and the loader
  // is not called.
  noBlock.head(2, 0).u32(0).raw("ignored");
  loads = 0;
  EXPECT_FALSE(load(m, noBlock));
  EXPECT_EQ(loads, 0);
}

TEST_F(StateTest, LoaderThatReadsLittleLeavesTheRestSkipped) {
  Manager m(&reg);
  std::optional<uint8_t> first;
  m.SetCustomLoadFunc([&](Reader& r) {
    Result<uint8_t> b = ReadUint8(r);
    first = b.value;
    return b.err;
  });
  Bytes data;
  // The loader takes one byte of five and succeeds. The manager skips the other four and applies
  // the record, so a loader need not read to the end of its block.
  data.head(2, 1).rec(3, 0.25).u32(1).u64(5).raw("\x03\x01\x02\x03\x04");
  ASSERT_FALSE(load(m, data));
  EXPECT_EQ(first, 3);
  EXPECT_EQ(mode->GetNormalized(), 0.25);

  // The same loader on an empty block gets the reader's end-of-data error.
  Bytes empty;
  empty.head(2, 0).u32(1).u64(0);
  Error err = load(m, empty);
  // An empty block does not excuse the loader's own error: it gets the usual prefix and the load
  // fails.
  EXPECT_EQ(err.Text(), "load custom state: state: end of data");
}

TEST_F(StateTest, HugeDeclaredCountFailsAtTheEndOfTheData) {
  Manager m(&reg);
  Bytes data;
  // Declares 2147483647 records and supplies one. At 12 bytes each, reserving room from the count
  // would ask for about 25 GB, so records must be taken as they come, until the second id meets
  // the end of the data.
  data.head(2, std::numeric_limits<int32_t>::max()).rec(10, 0.9);
  std::vector<double> before = values();
  EXPECT_EQ(load(m, data).Text(), "read parameter id: state: end of data");
  EXPECT_EQ(values(), before);
}

// Without a registry both directions fail at once: Save writes no header, and Load reports the
// same error rather than the end of its empty input.
TEST(StateManagerTest, NilRegistry) {
  Manager m = NewManager(nullptr);
  BytesWriter w;
  EXPECT_TRUE(m.Save(w).SameAs(Error(ErrNilRegistry)));
  EXPECT_TRUE(w.Bytes().empty());
  BytesReader r({});
  Error err = m.Load(r);
  EXPECT_TRUE(err.SameAs(Error(ErrNilRegistry)));
  EXPECT_EQ(err.Text(), "state manager requires a parameter registry");
}

TEST(StateStreamTest, ReadersAndHelpers) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  BytesReader r(data);
  // The limit applies to bytes read through `lim`, which draws on `r`. The 8-byte buffer therefore
  // gets four, and the next read reports the end although `r` still has six.
  LimitedReader lim(r, 4);
  uint8_t buf[8];
  EXPECT_EQ(lim.Read(buf).value, 4u);
  Result<size_t> end = lim.Read(buf);
  EXPECT_EQ(end.value, 0u);
  EXPECT_TRUE(end.err.SameAs(Error(ErrEOF)));
  EXPECT_EQ(r.Remaining(), 6u);

  EXPECT_FALSE(Discard(r, 2));
  // After 1 to 4 were read and 5 and 6 discarded, the bytes 07 08 09 0A remain, which read lowest
  // first give 0x0A090807.
  EXPECT_EQ(ReadUint32(r).value, 0x0A090807u);
  EXPECT_TRUE(ReadUint8(r).err.SameAs(Error(ErrEOF)));
  // Discarding a fixed count promises that the bytes exist, so falling short is an unexpected end
  // even when none were left. Discarding zero bytes, or everything up to the end, succeeds at the
  // same position.
  EXPECT_TRUE(Discard(r, 1).SameAs(Error(ErrUnexpectedEOF)));
  EXPECT_FALSE(Discard(r, 0));
  EXPECT_FALSE(DiscardAll(r));
  EXPECT_EQ(r.Read({}).value, 0u);

  BytesWriter w;
  ASSERT_FALSE(WriteInt32(w, -2));
  ASSERT_FALSE(WriteFloat64(w, 1.5));
  ASSERT_FALSE(WriteUint64(w, 0x0102030405060708u));
  BytesReader back(w.Bytes());
  EXPECT_EQ(ReadInt32(back).value, -2);
  EXPECT_EQ(ReadFloat64(back).value, 1.5);
  EXPECT_EQ(ReadUint64(back).value, 0x0102030405060708u);
  // -2 is 0xFFFFFFFE as an unsigned number, so its lowest byte, FE, comes first.
  EXPECT_EQ(w.Bytes()[0], 0xFE);  // little-endian
}

}  // namespace
}  // namespace tessel::state
