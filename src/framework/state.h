// Component state: byte reader and writer interfaces, little-endian helpers, and the Manager that
// writes and reads the "TESSEL" state block over a parameter registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/error.h"
#include "framework/param.h"

namespace tessel::state {

inline constexpr Sentinel ErrNilRegistry{"state manager requires a parameter registry"};
inline constexpr Sentinel ErrInvalidFormat{"invalid state format"};
inline constexpr Sentinel ErrUnsupportedVersion{"unsupported state version"};
inline constexpr Sentinel ErrNoCustomLoader{
    "state contains custom data but no custom load function is registered"};

// A reader at the end of its data answers ErrEOF; a fixed-size read that ends part-way through
// answers ErrUnexpectedEOF. A writer that stores fewer bytes than asked without an error of its
// own gives ErrShortWrite.
inline constexpr Sentinel ErrEOF{"state: end of data"};
inline constexpr Sentinel ErrUnexpectedEOF{"state: unexpected end of data"};
// The one short-write sentinel of the framework (base/error.h), also the host stream's.
inline constexpr const Sentinel& ErrShortWrite = tessel::ErrShortWrite;

inline constexpr uint8_t kMagic[6] = {'T', 'E', 'S', 'S', 'E', 'L'};
inline constexpr uint32_t kVersion = 2;  // written; 1 and 2 are read
inline constexpr uint64_t kMaxCustomStateSize = 67108864;

// A source of bytes. Read fills up to buf.size() bytes and returns how many; at the end of the
// data it returns 0 and ErrEOF. A read may return fewer bytes than asked before the end.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> Read(std::span<uint8_t> buf) = 0;
};

// A sink of bytes. Write returns how many bytes it stored; fewer than asked means failure.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Result<size_t> Write(std::span<const uint8_t> data) = 0;
};

// Reads from a byte sequence it does not own.
class BytesReader final : public Reader {
 public:
  explicit BytesReader(std::span<const uint8_t> data) : data_(data) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;
  size_t Remaining() const { return data_.size() - pos_; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Appends everything written to a byte vector of its own.
class BytesWriter final : public Writer {
 public:
  Result<size_t> Write(std::span<const uint8_t> data) override;
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Passes at most a given number of bytes of another reader through, then answers ErrEOF.
class LimitedReader final : public Reader {
 public:
  LimitedReader(Reader& inner, uint64_t limit) : inner_(inner), remaining_(limit) {}
  Result<size_t> Read(std::span<uint8_t> buf) override;
  uint64_t Remaining() const { return remaining_; }

 private:
  Reader& inner_;
  uint64_t remaining_;
};

// Fills buf completely: ErrEOF when the data ended before the first byte, ErrUnexpectedEOF when
// it ended part-way; a reader's own error is returned as it is. A read that makes no progress
// without an error counts as the end of the data.
Error ReadFull(Reader& r, std::span<uint8_t> buf);
// Writes all of data; a short write without an error of the writer's gives ErrShortWrite.
Error WriteAll(Writer& w, std::span<const uint8_t> data);
// Reads and drops exactly n bytes (ErrUnexpectedEOF when the data ends first).
Error Discard(Reader& r, uint64_t n);
// Reads and drops everything up to the end of the data.
Error DiscardAll(Reader& r);

// Little-endian fixed-size values.
Result<uint8_t> ReadUint8(Reader& r);
Result<uint32_t> ReadUint32(Reader& r);
Result<int32_t> ReadInt32(Reader& r);
Result<uint64_t> ReadUint64(Reader& r);
Result<double> ReadFloat64(Reader& r);
Error WriteUint8(Writer& w, uint8_t v);
Error WriteUint32(Writer& w, uint32_t v);
Error WriteInt32(Writer& w, int32_t v);
Error WriteUint64(Writer& w, uint64_t v);
Error WriteFloat64(Writer& w, double v);

// The processor's own block inside the state (its SaveCustomState / LoadCustomState).
using CustomSaveFunc = std::function<Error(Writer&)>;
using CustomLoadFunc = std::function<Error(Reader&)>;

// Writes and reads one instance's state over its parameter registry, which it does not own.
// Loading applies parameter values only when the whole state was read successfully.
class Manager {
 public:
  explicit Manager(param::Registry* registry) : registry_(registry) {}

  void SetCustomSaveFunc(CustomSaveFunc f) { save_ = std::move(f); }
  void SetCustomLoadFunc(CustomLoadFunc f) { load_ = std::move(f); }

  Error Save(Writer& w) const;
  Error Load(Reader& r) const;

 private:
  param::Registry* registry_;
  CustomSaveFunc save_;
  CustomLoadFunc load_;
};

Manager NewManager(param::Registry* registry);

}  // namespace tessel::state
