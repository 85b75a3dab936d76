// Component state: byte streams over memory and the state block's writer and reader.
#include "framework/state.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/format.h"

namespace tessel::state {

namespace {

// Drops bytes through a small fixed buffer, so a large declared length costs no memory.
constexpr size_t kDiscardChunk = 4096;

// Reads sizeof(T) bytes, lowest first, whatever the machine's byte order: 01 02 00 00 as uint32_t
// gives 0x0201 = 513. On failure the value is T{} and the error is ReadFull's, so a stream that
// ends before the first byte gives ErrEOF and one that ends inside the value gives
// ErrUnexpectedEOF.
template <class T>
Result<T> readLE(Reader& r) {
  uint8_t b[sizeof(T)];
  if (Error err = ReadFull(r, b)) return {T{}, err};
  uint64_t v = 0;
  // Each byte is widened before the shift; an int could not be shifted by the 32 to 56 bits that
  // the upper half of a 64-bit value needs.
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  if constexpr (sizeof(T) == 8) {
    return {std::bit_cast<T>(v), {}};
  } else {
    using U = std::make_unsigned_t<T>;
    return {std::bit_cast<T>(static_cast<U>(v)), {}};
  }
}

// The inverse of readLE. Signed values and doubles go out as their bit pattern, so an int32_t of
// -2 becomes FE FF FF FF and a double survives the round trip bit for bit.
template <class T>
Error writeLE(Writer& w, T value) {
  uint64_t v;
  if constexpr (sizeof(T) == 8) {
    v = std::bit_cast<uint64_t>(value);
  } else {
    using U = std::make_unsigned_t<T>;
    v = std::bit_cast<U>(value);
  }
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return WriteAll(w, b);
}

// A parameter value read from the stream but not yet applied. The pointer does not own the
// parameter, so the registry must keep it alive until Load ends.
struct pendingValue {
  param::Parameter* param;
  double value;
};

}  // namespace

Result<size_t> BytesReader::Read(std::span<uint8_t> buf) {
  if (buf.empty()) return {0, {}};
  size_t n = std::min(buf.size(), Remaining());
  // The end is reported only by a read that finds nothing left; a read that gets some of the bytes
  // returns the short count without an error.
  if (n == 0) return {0, Error(ErrEOF)};
  std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return {n, {}};
}

Result<size_t> BytesWriter::Write(std::span<const uint8_t> data) {
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return {data.size(), {}};
}

// Gives ErrEOF once the limit is used up, even if the inner reader has more, so a custom loader
// cannot run past its block. With 10 bytes remaining, a 16-byte request is cut to 10.
Result<size_t> LimitedReader::Read(std::span<uint8_t> buf) {
  if (buf.empty()) return {0, {}};
  if (remaining_ == 0) return {0, Error(ErrEOF)};
  if (buf.size() > remaining_) buf = buf.first(static_cast<size_t>(remaining_));
  Result<size_t> got = inner_.Read(buf);
  // Capping the count at the request keeps remaining_, which is unsigned, from wrapping below zero
  // if the inner reader reports too much.
  size_t n = std::min(got.value, buf.size());
  remaining_ -= n;
  return {n, got.err};
}

Error ReadFull(Reader& r, std::span<uint8_t> buf) {
  size_t done = 0;
  while (done < buf.size()) {
    Result<size_t> got = r.Read(buf.subspan(done));
    done += std::min(got.value, buf.size() - done);
    // Checked before the error, because a reader may deliver the last bytes together with an end
    // or an error; the request is met all the same.
    if (done == buf.size()) return {};
    if (got.err && !Is(got.err, Error(ErrEOF))) return got.err;
    // A read of 0 bytes without an error also counts as the end, otherwise the loop could spin
    // forever. ErrEOF means nothing was read, ErrUnexpectedEOF that the data stopped partway.
    if (got.err || got.value == 0) return Error(done == 0 ? ErrEOF : ErrUnexpectedEOF);
  }
  return {};
}

// Makes a single Write call and does not retry the rest: a short count is an error. Empty data
// never reaches the writer.
Error WriteAll(Writer& w, std::span<const uint8_t> data) {
  if (data.empty()) return {};
  Result<size_t> put = w.Write(data);
  if (put.err) return put.err;
  if (put.value != data.size()) return Error(ErrShortWrite);
  return {};
}

Error Discard(Reader& r, uint64_t n) {
  uint8_t chunk[kDiscardChunk];
  while (n > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(n, sizeof chunk));
    Result<size_t> got = r.Read(std::span<uint8_t>(chunk, want));
    size_t used = std::min(got.value, want);
    n -= used;
    if (n == 0) return {};
    if (got.err && !Is(got.err, Error(ErrEOF))) return got.err;
    // Unlike ReadFull, any early end is unexpected here, even before the first byte, since the
    // caller has said that n bytes must follow.
    if (got.err || used == 0) return Error(ErrUnexpectedEOF);
  }
  return {};
}

Error DiscardAll(Reader& r) {
  uint8_t chunk[kDiscardChunk];
  for (;;) {
    Result<size_t> got = r.Read(chunk);
    if (got.err) return Is(got.err, Error(ErrEOF)) ? Error() : got.err;
    if (got.value == 0) return {};
  }
}

Result<uint8_t> ReadUint8(Reader& r) {
  return readLE<uint8_t>(r);
}
Result<uint32_t> ReadUint32(Reader& r) {
  return readLE<uint32_t>(r);
}
Result<int32_t> ReadInt32(Reader& r) {
  return readLE<int32_t>(r);
}
Result<uint64_t> ReadUint64(Reader& r) {
  return readLE<uint64_t>(r);
}
Result<double> ReadFloat64(Reader& r) {
  return readLE<double>(r);
}
Error WriteUint8(Writer& w, uint8_t v) {
  return writeLE(w, v);
}
Error WriteUint32(Writer& w, uint32_t v) {
  return writeLE(w, v);
}
Error WriteInt32(Writer& w, int32_t v) {
  return writeLE(w, v);
}
Error WriteUint64(Writer& w, uint64_t v) {
  return writeLE(w, v);
}
Error WriteFloat64(Writer& w, double v) {
  return writeLE(w, v);
}

// Writes magic, version, parameter count, then 12 bytes per parameter (uint32 id, float64
// normalised value), then the custom marker and, if that is 1, a uint64 length and the block. Load
// reads the same order, so a change here needs a matching one there and a new version. On an
// error, what was already written stays in w.
Error Manager::Save(Writer& w) const {
  if (!registry_) return Error(ErrNilRegistry);
  if (Error err = WriteAll(w, kMagic)) return Errorf("write state header: %w", err);
  if (Error err = WriteUint32(w, kVersion)) return Errorf("write state version: %w", err);

  std::vector<std::shared_ptr<param::Parameter>> params = registry_->All();
  if (params.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return Errorf("%w: %d parameters exceed the format limit", Error(ErrInvalidFormat),
                  params.size());
  }
  if (Error err = WriteInt32(w, static_cast<int32_t>(params.size()))) {
    return Errorf("write parameter count: %w", err);
  }
  for (const auto& p : params) {
    if (Error err = WriteUint32(w, p->ID)) return Errorf("write parameter %d id: %w", p->ID, err);
    if (Error err = WriteFloat64(w, p->GetNormalized())) {
      return Errorf("write parameter %d value: %w", p->ID, err);
    }
  }

  if (!save_) {
    if (Error err = WriteUint32(w, 0)) return Errorf("write custom state marker: %w", err);
    return {};
  }
  // The block is made in memory first so that a failing saver leaves no half block behind.
  BytesWriter custom;
  if (Error err = save_(custom)) return Errorf("save custom state: %w", err);
  if (Error err = WriteUint32(w, 1)) return Errorf("write custom state marker: %w", err);
  if (Error err = WriteUint64(w, custom.Bytes().size())) {
    return Errorf("write custom state length: %w", err);
  }
  if (Error err = WriteAll(w, custom.Bytes())) return Errorf("write custom state: %w", err);
  return {};
}

// Reads everything, including the custom block, before touching a parameter, so a truncated or
// malformed stream leaves the parameters as they were. The load hook runs before they are set and
// therefore still sees the old values.
Error Manager::Load(Reader& r) const {
  if (!registry_) return Error(ErrNilRegistry);

  uint8_t magic[sizeof kMagic];
  if (Error err = ReadFull(r, magic)) return Errorf("read state header: %w", err);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) {
    return Errorf("%w: bad magic header", Error(ErrInvalidFormat));
  }

  Result<uint32_t> version = ReadUint32(r);
  if (version.err) return Errorf("read state version: %w", version.err);
  if (version.value == 0 || version.value > kVersion) {
    return Errorf("%w: %d (supported: 1..%d)", Error(ErrUnsupportedVersion), version.value,
                  kVersion);
  }

  Result<int32_t> count = ReadInt32(r);
  if (count.err) return Errorf("read parameter count: %w", count.err);
  if (count.value < 0) {
    return Errorf("%w: negative parameter count %d", Error(ErrInvalidFormat), count.value);
  }

  // Pending values grow with the records actually read, never with the declared count.
  std::vector<pendingValue> pending;
  // The smaller of the two counts bounds the reservation: a stream declaring 2,000,000,000 records
  // against a registry of 10 reserves 10.
  pending.reserve(static_cast<size_t>(std::min(count.value, registry_->Count())));
  for (int32_t i = 0; i < count.value; ++i) {
    Result<uint32_t> id = ReadUint32(r);
    if (id.err) return Errorf("read parameter id: %w", id.err);
    Result<double> value = ReadFloat64(r);
    if (value.err) return Errorf("read parameter %d value: %w", id.value, value.err);
    // Records with an unknown id are read and skipped, so state holding parameters this registry
    // lacks still loads. If an id occurs twice, both are queued and the later one wins.
    if (param::Parameter* p = registry_->Get(id.value)) pending.push_back({p, value.value});
  }

  bool noLoader = false;
  Result<uint32_t> marker = ReadUint32(r);
  if (marker.err) return Errorf("read custom state marker: %w", marker.err);
  if (marker.value != 0) {
    // From version 2 the block carries its length, so it can be bounded and skipped exactly. In
    // version 1 it has none and is taken to run to the end of the stream.
    if (version.value >= 2) {
      Result<uint64_t> length = ReadUint64(r);
      if (length.err) return Errorf("read custom state length: %w", length.err);
      if (length.value > kMaxCustomStateSize) {
        return Errorf("%w: custom state length %d exceeds limit %d", Error(ErrInvalidFormat),
                      length.value, kMaxCustomStateSize);
      }
      LimitedReader block(r, length.value);
      if (load_) {
        if (Error err = load_(block)) return Errorf("load custom state: %w", err);
        // Consumes what the loader left unread, so r ends up just behind the block. If the stream
        // is shorter than the declared length, this fails and no parameter is set.
        if (Error err = Discard(block, block.Remaining())) {
          return Errorf("skip trailing custom state: %w", err);
        }
      } else {
        if (Error err = Discard(block, block.Remaining())) {
          return Errorf("skip custom state: %w", err);
        }
        noLoader = true;
      }
    } else if (load_) {
      if (Error err = load_(r)) return Errorf("load custom state: %w", err);
    } else {
      if (Error err = DiscardAll(r)) return Errorf("skip custom state: %w", err);
      noLoader = true;
    }
  }

  for (const pendingValue& pv : pending) pv.param->SetNormalized(pv.value);
  // Reported only after the parameters have been applied: the caller gets this error although
  // everything except the custom block was loaded.
  if (noLoader) return Error(ErrNoCustomLoader);
  return {};
}

Manager NewManager(param::Registry* registry) {
  return Manager(registry);
}

}  // namespace tessel::state
