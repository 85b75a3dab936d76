// An in-memory host stream for tests: a real IBStream object with knobs for failing hosts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "vst3/abi.h"

// Shared by the tests of every area that hands streams to the module.
namespace tessel::vst3test {

using vst3::IBStream;
using vst3::IBStreamVtbl;
using vst3::kIBSeekCur;
using vst3::kIBSeekEnd;
using vst3::kIBSeekSet;
using vst3::kInvalidArgument;
using vst3::kNoInterface;
using vst3::kResultOk;
using vst3::tresult;

// Behaves like a host's memory stream: reads past the end report fewer (or 0) bytes, seeks may
// go beyond the end, writes there extend the data with zeros. The public fields are the
// contents and the knobs; the counters record what the module asked.
class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes, int64_t pos = 0)
      : data(std::move(bytes)), position(pos) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  // The interface pointer to hand to the module.
  IBStream* stream() { return &iface_.base; }

  std::vector<uint8_t> data;
  int64_t position = 0;

  // Non-zero: the call fails with this result and writes nothing through its out-pointer.
  tresult readResult = kResultOk;
  tresult writeResult = kResultOk;
  tresult seekResult = kResultOk;     // every seek
  tresult seekSetResult = kResultOk;  // seeks with kIBSeekSet only
  tresult tellResult = kResultOk;
  // At most this many bytes are taken per write (the rest is reported as not written).
  std::optional<int32_t> writeLimit;
  // When set, seeking relative to the end uses this size instead of data.size(), as a host
  // reporting a stream larger than what it holds.
  std::optional<int64_t> reportedSize;
  // When set, read reports this count (after copying what it really has), as a faulty host.
  std::optional<int32_t> reportedReadCount;

  std::vector<int32_t> readRequests;  // numBytes of every read call
  int writeCalls = 0;
  int seekCalls = 0;
  int tellCalls = 0;
  uint32_t refCount = 1;

 private:
  // The interface record first, so the pointer the host calls through is the Iface's address.
  struct Iface {
    IBStream base;
    MemoryStream* owner;
  };

  static MemoryStream& self(void* s) { return *static_cast<Iface*>(s)->owner; }

  static tresult queryInterface(void* s, const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    if (vst3::iidEqual(iid, vst3::kFUnknownIid) || vst3::iidEqual(iid, vst3::kIBStreamIid)) {
      *obj = s;
      ++self(s).refCount;
      return kResultOk;
    }
    return kNoInterface;
  }
  static uint32_t addRef(void* s) { return ++self(s).refCount; }
  static uint32_t release(void* s) { return --self(s).refCount; }

  static tresult read(void* s, void* buffer, int32_t numBytes, int32_t* numBytesRead) {
    MemoryStream& m = self(s);
    m.readRequests.push_back(numBytes);
    if (m.readResult != kResultOk) return m.readResult;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
    const int64_t size = static_cast<int64_t>(m.data.size());
    const int64_t n = std::clamp<int64_t>(size - m.position, 0, numBytes);
    if (n > 0) std::memcpy(buffer, m.data.data() + m.position, static_cast<size_t>(n));
    m.position += n;
    if (numBytesRead) *numBytesRead = m.reportedReadCount.value_or(static_cast<int32_t>(n));
    return kResultOk;
  }

  static tresult write(void* s, void* buffer, int32_t numBytes, int32_t* numBytesWritten) {
    MemoryStream& m = self(s);
    ++m.writeCalls;
    if (m.writeResult != kResultOk) return m.writeResult;
    if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
    const int32_t n = std::min(numBytes, m.writeLimit.value_or(numBytes));
    const size_t endPos = static_cast<size_t>(m.position) + static_cast<size_t>(n);
    if (m.data.size() < endPos) m.data.resize(endPos);
    if (n > 0) std::memcpy(m.data.data() + m.position, buffer, static_cast<size_t>(n));
    m.position += n;
    if (numBytesWritten) *numBytesWritten = n;
    return kResultOk;
  }

  static tresult seek(void* s, int64_t pos, int32_t mode, int64_t* result) {
    MemoryStream& m = self(s);
    ++m.seekCalls;
    if (m.seekResult != kResultOk) return m.seekResult;
    int64_t base = 0;
    switch (mode) {
      case kIBSeekSet:
        if (m.seekSetResult != kResultOk) return m.seekSetResult;
        break;
      case kIBSeekCur:
        base = m.position;
        break;
      case kIBSeekEnd:
        base = m.reportedSize.value_or(static_cast<int64_t>(m.data.size()));
        break;
      default:
        return kInvalidArgument;
    }
    if (base + pos < 0) return kInvalidArgument;
    m.position = base + pos;
    if (result) *result = m.position;
    return kResultOk;
  }

  static tresult tell(void* s, int64_t* pos) {
    MemoryStream& m = self(s);
    ++m.tellCalls;
    if (m.tellResult != kResultOk) return m.tellResult;
    if (!pos) return kInvalidArgument;
    *pos = m.position;
    return kResultOk;
  }

  static constexpr IBStreamVtbl vtbl_{&queryInterface, &addRef, &release, &read,
                                      &write,          &seek,   &tell};
  Iface iface_{{&vtbl_}, this};
};

}  // namespace tessel::vst3test
