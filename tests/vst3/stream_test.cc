// The framework's VST3 error values and the host stream wrapper against an in-memory host stream.
#include "vst3/stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "memory_stream.h"
#include "vst3/errors.h"

namespace tessel::vst3 {
namespace {

using vst3test::MemoryStream;

std::vector<uint8_t> counting(size_t n) {
  std::vector<uint8_t> v(n);
  // The bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, the pattern repeats only after 256
  // bytes, so data read from a slightly wrong offset differs from what is expected.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

TEST(Vst3Errors, EveryValueHasItsText) {
  struct Case {
    int32_t value;
    const char* text;
  };
  // After the seven known values come their neighbours on both sides, 0 and -8, and then 1 and
  // INT32_MIN. The last one would overflow if a lookup simply negated the value to get an index.
  const Case cases[] = {
      {-1, "not implemented"}, {-2, "invalid argument"},     {-3, "nil stream"},
      {-4, "short read"},      {-5, "invalid length"},       {-6, "stream failure"},
      {-7, "short write"},     {0, "unknown error"},         {-8, "unknown error"},
      {1, "unknown error"},    {INT32_MIN, "unknown error"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ErrorText(c.value), c.text) << c.value;
    EXPECT_EQ(ErrorFromValue(c.value).Text(), c.text) << c.value;
  }
  // The loop below checks only the entries it finds, so the size is pinned first: a dropped entry
  // would otherwise go unnoticed.
  ASSERT_EQ(ErrorValues().size(), 7u);
  for (const ErrorEntry& e : ErrorValues()) {
    const Error err = ErrorFromValue(e.value);
    EXPECT_TRUE(Is(err, Error(*e.sentinel))) << e.value;
    EXPECT_EQ(ErrorValue(err), e.value);
    // The value must survive wrapping: %w keeps the inner error in the chain, so a caller may add
    // context without losing the number.
    EXPECT_EQ(ErrorValue(Errorf("set component state: %w", err)), e.value);
    EXPECT_STREQ(ErrorText(e.value), e.sentinel->text);
  }
  EXPECT_EQ(ErrorValue(NewError("invalid length")), 0) << "matched by text instead of identity";
  // Zero stands for both no error and an error without a value, as the line above shows. A caller
  // therefore cannot take 0 as proof of success.
  EXPECT_EQ(ErrorValue(Error()), 0);
  // An unknown value gives a fresh error each time, matching none of the sentinels.
  EXPECT_FALSE(ErrorFromValue(42).SameAs(ErrorFromValue(42)));
}

TEST(Vst3Errors, StreamErrorTextUnwrapAndRecovery) {
  struct Case {
    const char* op;
    int32_t code;
    const char* text;
  };
  // The code is printed as an unsigned 32-bit number with eight upper-case digits, so the negative
  // results -1 and INT32_MIN appear as FFFFFFFF and 80000000.
  const Case cases[] = {
      {"read", kResultFalse, "vst3: stream read failed with tresult 0x00000001"},
      {"read", kNoInterface, "vst3: stream read failed with tresult 0xFFFFFFFF"},
      {"write", kNotImplemented, "vst3: stream write failed with tresult 0x00000003"},
      {"seek", INT32_MIN, "vst3: stream seek failed with tresult 0x80000000"},
      {"tell", 0x7ABCDEF0, "vst3: stream tell failed with tresult 0x7ABCDEF0"},
  };
  for (const Case& c : cases) {
    const Error err = NewStreamError(c.op, c.code);
    EXPECT_EQ(err.Text(), c.text);
    EXPECT_TRUE(Is(err, ErrStreamFailure));
    // The value is -6 whatever the host's code was. The operation and the code survive only in the
    // error object, from which AsStreamError recovers them, through a wrapper too.
    EXPECT_EQ(ErrorValue(err), -6);
    const Error wrapped = Errorf("set component state: %w", err);
    const auto se = AsStreamError(wrapped);
    // This has to be an ASSERT, since the next lines dereference the optional.
    ASSERT_TRUE(se.has_value()) << c.text;
    EXPECT_EQ(se->Op, c.op);
    EXPECT_EQ(se->Code, c.code);
  }
  // The bare sentinel matches the failure but carries no operation or code, so there is nothing to
  // recover.
  EXPECT_FALSE(AsStreamError(Error(ErrStreamFailure)).has_value());
  // The stream's short write is the state format's: one sentinel, one value.
  EXPECT_TRUE(Is(Error(tessel::ErrShortWrite), ErrShortWrite));
  EXPECT_EQ(ErrorValue(Error(tessel::ErrShortWrite)), -7);
  EXPECT_FALSE(AsStreamError(Error(ErrShortWrite)).has_value());
  EXPECT_FALSE(
      AsStreamError(NewError("vst3: stream read failed with tresult 0x00000001")).has_value())
      << "a look-alike text that does not wrap the stream failure";
}

TEST(Vst3Stream, NullStreamFailsEveryCall) {
  const StreamWrapper w(nullptr);
  uint8_t buf[4] = {};
  EXPECT_TRUE(Is(w.Read(buf).err, ErrNilStream));
  // The null check comes before the shortcut for empty buffers: on a real stream the same empty
  // read succeeds with 0 bytes.
  EXPECT_TRUE(Is(w.Read({}).err, ErrNilStream));
  EXPECT_TRUE(Is(w.Write(buf).err, ErrNilStream));
  EXPECT_TRUE(Is(w.Seek(0, kIBSeekSet).err, ErrNilStream));
  EXPECT_TRUE(Is(w.Tell().err, ErrNilStream));
  EXPECT_TRUE(Is(w.ReadAll().err, ErrNilStream));
}

TEST(Vst3Stream, ReadFromTheCurrentPositionAndAtTheEnd) {
  // The second argument is the starting position: 24 of 30 bytes are already behind it, so the
  // 8-byte read gets the last 6.
  MemoryStream m(counting(30), 24);
  const StreamWrapper w(m.stream());
  uint8_t buf[8] = {};
  auto r = w.Read(buf);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value, 6u);
  EXPECT_EQ(buf[0], m.data[24]);
  r = w.Read(buf);
  EXPECT_FALSE(r.err);
  // The end of the stream is a successful read of 0 bytes and not an error, so callers must look
  // at the count.
  EXPECT_EQ(r.value, 0u);
  // Empty buffers never reach the host.
  EXPECT_EQ(w.Read({}).value, 0u);
  EXPECT_EQ(w.Write({}).value, 0u);
  EXPECT_EQ(m.readRequests.size(), 2u);
  EXPECT_EQ(m.writeCalls, 0);
}

TEST(Vst3Stream, ReadAllFromAnOffsetLeavesTheStreamAtItsEnd) {
  MemoryStream m(counting(30), 10);
  const auto r = StreamWrapper(m.stream()).ReadAll();
  ASSERT_FALSE(r.err) << r.err.Text();
  EXPECT_EQ(r.value, std::vector<uint8_t>(m.data.begin() + 10, m.data.end()));
  EXPECT_EQ(m.position, 30);
  // The size comes from the end position less the start: 30 - 10 = 20 bytes, asked for in one
  // request.
  EXPECT_EQ(m.readRequests, std::vector<int32_t>{20}) << "the known size is read in one piece";
}

TEST(Vst3Stream, ReadAllAtTheEndGivesNothingAndKeepsThePosition) {
  MemoryStream m(counting(30), 30);
  const auto r = StreamWrapper(m.stream()).ReadAll();
  ASSERT_FALSE(r.err);
  EXPECT_TRUE(r.value.empty());
  EXPECT_EQ(m.position, 30);
  // With nothing left, 30 - 30 = 0, ReadAll returns without asking the host for data.
  EXPECT_TRUE(m.readRequests.empty());
}

TEST(Vst3Stream, ReadAllOfAStreamEndingEarlyGivesWhatWasThere) {
  MemoryStream m(counting(100), 0);
  // The host claims 1000 bytes but holds 100. The claimed size is only an upper bound, and the
  // result must shrink to what arrived, with no padding and no error.
  m.reportedSize = 1000;
  const auto r = StreamWrapper(m.stream()).ReadAll();
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value, m.data);
}

TEST(Vst3Stream, ReadAllWithoutSeekOrTellReadsInChunks) {
  // Either failure code has to lead to chunked reading; a host without seek or tell is no error
  // for ReadAll. The short second chunk ends the loop, so no third request follows.
  for (const tresult failing : {kResultFalse, kNotImplemented}) {
    MemoryStream m(counting(5000), 0);
    m.seekResult = failing;
    m.tellResult = failing;
    const auto r = StreamWrapper(m.stream()).ReadAll();
    ASSERT_FALSE(r.err) << r.err.Text();
    EXPECT_EQ(r.value, m.data);
    EXPECT_EQ(m.readRequests, (std::vector<int32_t>{4096, 4096})) << "4096, then 904 bytes";
  }
}

TEST(Vst3Stream, ChunkedReadStopsAfterAnEmptyRead) {
  // The length is exactly two chunks of 4096, so both reads come back full and neither shows the
  // end. Only a third read, returning 0 bytes, does. Seeking would work here, but without tell
  // there is no position to return to.
  MemoryStream m(counting(8192), 0);
  m.tellResult = kResultFalse;
  const auto r = StreamWrapper(m.stream()).ReadAll();
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value, m.data);
  EXPECT_EQ(m.readRequests.size(), 3u);
  EXPECT_EQ(m.seekCalls, 0) << "an unknown start must not be left for the end";
}

TEST(Vst3Stream, ReadAllOfAnOverLimitStreamFailsBeforeReading) {
  MemoryStream m(counting(16), 3);
  // Less the start at 3, this leaves MaxStreamSize + 1 bytes, one too many. The stream really
  // holds 16, so only the reported size can trigger the error, and it must do so before any read.
  m.reportedSize = 3 + MaxStreamSize + 1;
  const auto r = StreamWrapper(m.stream()).ReadAll();
  EXPECT_TRUE(Is(r.err, ErrInvalidLength));
  EXPECT_EQ(r.err.Text(), "invalid length");
  EXPECT_TRUE(m.readRequests.empty());
}

TEST(Vst3Stream, ReadAllFailsWhenItCannotReturnToTheStart) {
  MemoryStream m(counting(30), 10);
  // Unlike a failing first seek, this one cannot fall back to chunks: the position is already at
  // the end, and reading on from there would pass off an empty result as the whole stream.
  m.seekSetResult = kResultFalse;
  const auto r = StreamWrapper(m.stream()).ReadAll();
  EXPECT_EQ(r.err.Text(), "vst3: stream seek failed with tresult 0x00000001");
  EXPECT_TRUE(r.value.empty());
}

TEST(Vst3Stream, HostFailuresBecomeStreamErrors) {
  uint8_t buf[4] = {1, 2, 3, 4};
  {
    MemoryStream m(counting(30));
    m.readResult = kResultFalse;
    EXPECT_EQ(StreamWrapper(m.stream()).Read(buf).err.Text(),
              "vst3: stream read failed with tresult 0x00000001");
    m.readResult = kNoInterface;
    // ReadAll must hand on the code of the read that failed, here -1, and not replace it with one
    // of its own.
    const auto all = StreamWrapper(m.stream()).ReadAll();
    EXPECT_EQ(all.err.Text(), "vst3: stream read failed with tresult 0xFFFFFFFF");
    EXPECT_TRUE(Is(all.err, ErrStreamFailure));
  }
  {
    MemoryStream m;
    m.writeResult = kNotImplemented;
    const auto r = StreamWrapper(m.stream()).Write(buf);
    EXPECT_EQ(r.err.Text(), "vst3: stream write failed with tresult 0x00000003");
    // Write, seek and tell fail with the different codes 3, 2 and 4, so an error that reported
    // another call's result would show.
    m.seekResult = kInvalidArgument;
    m.tellResult = kInternalError;
    EXPECT_EQ(StreamWrapper(m.stream()).Seek(0, kIBSeekEnd).err.Text(),
              "vst3: stream seek failed with tresult 0x00000002");
    EXPECT_EQ(StreamWrapper(m.stream()).Tell().err.Text(),
              "vst3: stream tell failed with tresult 0x00000004");
  }
}

TEST(Vst3Stream, ImpossibleReadCountsAreInvalidLengths) {
  // The buffer holds 8 bytes, so 9 is the smallest count that is too large. The negative counts
  // would become huge sizes if converted to unsigned unchecked.
  for (const int32_t count : {-1, 9, INT32_MIN}) {
    MemoryStream m(counting(30));
    m.reportedReadCount = count;
    uint8_t buf[8];
    EXPECT_TRUE(Is(StreamWrapper(m.stream()).Read(buf).err, ErrInvalidLength)) << count;
    EXPECT_TRUE(Is(StreamWrapper(m.stream()).ReadAll().err, ErrInvalidLength)) << count;
  }
}

TEST(Vst3Stream, SeekAndTellReportTheHostPosition) {
  MemoryStream m(counting(30), 5);
  const StreamWrapper w(m.stream());
  EXPECT_EQ(w.Tell().value, 5);
  // The three origins in turn: 5 + 4 = 9 from the current position, 30 - 2 = 28 from the end, and
  // 1 from the start. Each result is the new absolute position, not the offset.
  EXPECT_EQ(w.Seek(4, kIBSeekCur).value, 9);
  EXPECT_EQ(w.Seek(-2, kIBSeekEnd).value, 28);
  EXPECT_EQ(w.Seek(1, kIBSeekSet).value, 1);
}

TEST(Vst3Stream, WriteAllAndShortWrite) {
  const std::vector<uint8_t> bytes = counting(10);
  MemoryStream m;
  auto r = StreamWrapper(m.stream()).Write(bytes);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.value, 10u);
  EXPECT_EQ(m.data, bytes);
  EXPECT_EQ(m.writeCalls, 1);

  MemoryStream shortStream;
  shortStream.writeLimit = 3;
  r = StreamWrapper(shortStream.stream()).Write(bytes);
  EXPECT_TRUE(Is(r.err, ErrShortWrite));
  EXPECT_EQ(r.err.Text(), "short write");
  // The count comes along with the error, so the caller knows how much the host took. The single
  // call shows that a short write is not retried.
  EXPECT_EQ(r.value, 3u);
  EXPECT_EQ(shortStream.writeCalls, 1);
}

// A buffer beyond what one host call can carry is written in pieces rather than cut silently.
// The pages are reserved, never touched: the counting host below does not copy.
TEST(Vst3Stream, WriteLargerThanOneCallGoesInPieces) {
  // The size is 2147483653, while a host call takes its count as an int32 of at most 2147483647.
  // The remainder is 6, hence the two requests expected below.
  const size_t size = (size_t{1} << 31) + 5;
  void* mem = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mem == MAP_FAILED) GTEST_SKIP() << "no address space for 2 GiB";
  struct Counter {
    // The base has to stay the first member: the wrapper passes its address as self, and the
    // callback casts that back to Counter.
    IBStream base;
    std::vector<int32_t> asks;
  };
  static const IBStreamVtbl table = [] {
    // The other slots stay null, so a Write that called anything but write on this host would
    // crash.
    IBStreamVtbl t{};
    t.write = [](void* self, void*, int32 n, int32* written) -> tresult {
      static_cast<Counter*>(self)->asks.push_back(n);
      *written = n;
      return kResultOk;
    };
    return t;
  }();
  Counter counter{{&table}, {}};
  const auto r = StreamWrapper(&counter.base)
                     .Write(std::span<const uint8_t>(static_cast<const uint8_t*>(mem), size));
  munmap(mem, size);
  EXPECT_FALSE(r.err);
  EXPECT_EQ(r.value, size);
  EXPECT_EQ(counter.asks, (std::vector<int32_t>{INT32_MAX, 6}));
}

// A host that hides its size and never ends is cut off at the limit.
TEST(Vst3Stream, ChunkedReadStopsAtTheLimit) {
  struct Endless {
    IBStream base;
    int64_t served = 0;
  };
  static const IBStreamVtbl table = [] {
    IBStreamVtbl t{};
    t.read = [](void* self, void* buffer, int32 n, int32* got) -> tresult {
      std::memset(buffer, 0x5A, static_cast<size_t>(n));
      static_cast<Endless*>(self)->served += n;
      *got = n;
      return kResultOk;
    };
    // With seek and tell refused, ReadAll cannot learn the size and must go the chunked way. As
    // each read is filled completely, neither a short nor an empty read ends it; only the limit
    // can.
    t.seek = [](void*, int64, int32, int64*) -> tresult { return kNotImplemented; };
    t.tell = [](void*, int64*) -> tresult { return kNotImplemented; };
    return t;
  }();
  Endless endless{{&table}};
  const auto r = StreamWrapper(&endless.base).ReadAll();
  EXPECT_TRUE(Is(r.err, ErrInvalidLength));
  // The reader goes one chunk past the limit before giving up, since only further data shows that
  // the stream is longer than allowed.
  EXPECT_EQ(endless.served, MaxStreamSize + readChunkSize);
}

}  // namespace
}  // namespace tessel::vst3
