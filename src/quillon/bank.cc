// The program bank: lock-free program switching, a sequence-counted slot table, "PB01" blocks.
#include "quillon/bank.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace quillon {
namespace {

// Switches a fixed list of parameters between stored programs and serialises the stored values.
// Select first writes the live controls into the slots of the program being left, then copies the
// new program's slots into the controls, with the table's revision odd during the write. Save
// retries its copy until the revision is even and unchanged. Select, Stored and Revision reach the
// table through the reader gate, while Save relies on the mutex it shares with Load, which swaps
// in a complete new table and drains the gate before deleting the old one.
constexpr uint8_t kMagic[4] = {'P', 'B', '0', '1'};

}  // namespace

Bank::Bank(std::vector<std::shared_ptr<tessel::param::Parameter>> controls, int32_t count)
    : controls_(std::move(controls)), count_(count < 0 ? 0 : count) {}

std::unique_ptr<Bank> Bank::New(std::vector<std::shared_ptr<tessel::param::Parameter>> controls,
                                int32_t count, const DefaultFunc& initial) {
  std::unique_ptr<Bank> bank(new Bank(std::move(controls), count));
  const int32_t k = bank->ControlCount();
  // Sized from the clamped count_, so a negative count gives an empty table instead of a huge
  // size.
  auto* table = new slotValues(static_cast<size_t>(bank->count_) * static_cast<size_t>(k));
  for (int32_t p = 0; p < bank->count_; ++p) {
    for (int32_t i = 0; i < k; ++i) {
      double v = initial ? initial(p, i) : 0;
      // Slots are flat, program by program: with 3 controls, program 2's control 1 is at 2 * 3 + 1
      // = 7. The double's bits are stored as an integer word.
      table->values[static_cast<size_t>(p) * k + i].store(std::bit_cast<uint64_t>(v));
    }
  }
  bank->slots_.store(table);
  return bank;
}

Bank::~Bank() {
  delete slots_.load();
}

size_t Bank::BlockSize() const {
  // Two programs of three controls take 4 + 8 * 2 * 3 = 52 bytes.
  return sizeof kMagic + 8 * static_cast<size_t>(count_) * controls_.size();
}

void Bank::BindSelector(tessel::param::Parameter* selector) {
  selector_.store(selector);
}

Bank::slotValues* Bank::acquire() const {
  readers_.Enter();  // never closed: always gets in
  return slots_.load();
}

void Bank::Select(int32_t index) {
  if (index < 0 || index >= count_) return;
  // The exchange comes before the early return, so active_ names the requested program even when
  // no values move.
  int32_t previous = active_.exchange(index);
  if (tessel::param::Parameter* selector = selector_.load()) {
    // The framework moves the selector only after the program is applied, so it still names
    // the program being left.
    double plain = selector->GetPlain();
    // A plain value outside the bank, or NaN, gives -1, so nothing is stored back and the new
    // program is still loaded.
    previous = plain > -1 && plain < count_ ? static_cast<int32_t>(plain) : -1;
  }
  if (index == previous) return;

  const size_t k = controls_.size();
  slotValues* table = acquire();
  if (previous >= 0 && previous < count_) {
    // Makes the revision odd before the first store, so a Save that overlaps these writes discards
    // its copy.
    table->revision.fetch_add(1);
    for (size_t i = 0; i < k; ++i) {
      table->values[static_cast<size_t>(previous) * k + i].store(
          std::bit_cast<uint64_t>(controls_[i]->GetNormalized()));
    }
    table->revision.fetch_add(1);
  }
  for (size_t i = 0; i < k; ++i) {
    controls_[i]->SetNormalized(
        std::bit_cast<double>(table->values[static_cast<size_t>(index) * k + i].load()));
  }
  release();
}

tessel::Error Bank::Save(tessel::state::Writer& w) const {
  std::vector<uint8_t> buf(BlockSize());
  std::memcpy(buf.data(), kMagic, sizeof kMagic);
  {
    // Load swaps and deletes tables under the same mutex, so this table stays alive without
    // entering the gate.
    std::lock_guard<std::mutex> lock(stateMu_);
    const slotValues* table = slots_.load();
    for (;;) {
      uint64_t before = table->revision.load();
      if (before & 1) {
        std::this_thread::yield();
        continue;
      }
      for (size_t j = 0; j < table->values.size(); ++j) {
        uint64_t v = table->values[j].load();
        // The low byte goes first: 0.5 is 0x3FE0000000000000, so its last two bytes are E0 3F.
        // Value j starts at byte 4 + 8 * j.
        for (int b = 0; b < 8; ++b) buf[4 + 8 * j + b] = static_cast<uint8_t>(v >> (8 * b));
      }
      if (table->revision.load() == before) break;
    }
  }
  // The mutex is already released here, so a slow writer does not hold up Load.
  return tessel::state::WriteAll(w, buf);
}

tessel::Error Bank::Load(tessel::state::Reader& r) {
  const size_t want = BlockSize();
  // One byte more than a valid block, so that an overlong block is seen as such.
  std::vector<uint8_t> buf(want + 1);
  size_t got = 0;
  while (got < buf.size()) {
    tessel::Result<size_t> n = r.Read(std::span<uint8_t>(buf).subspan(got));
    // Bytes that arrive together with an error or end of stream are counted before the error is
    // looked at.
    got += std::min(n.value, buf.size() - got);
    if (n.err) {
      if (tessel::Is(n.err, tessel::state::ErrEOF)) break;
      return n.err;
    }
    if (n.value == 0) break;
  }
  if (got == 0) return {};
  if (got != want || std::memcmp(buf.data(), kMagic, sizeof kMagic) != 0) {
    return tessel::Error(errInvalidState);
  }
  auto table = std::make_unique<slotValues>((want - sizeof kMagic) / 8);
  for (size_t j = 0; j < table->values.size(); ++j) {
    uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<uint64_t>(buf[4 + 8 * j + b]) << (8 * b);
    double v = std::bit_cast<double>(bits);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // Returning here leaves the current table untouched.
    if (!(v >= 0 && v <= 1)) return tessel::Error(errInvalidState);
    table->values[j].store(bits);
  }

  std::lock_guard<std::mutex> lock(stateMu_);
  // The swap must precede the drain: readers that enter afterwards get the new table, so only
  // earlier ones need waiting for.
  slotValues* old = slots_.exchange(table.release());
  // A reader that entered before the swap may still hold the old table.
  readers_.Drain();
  delete old;
  return {};
}

double Bank::Stored(int32_t program, int32_t control) const {
  if (program < 0 || program >= count_ || control < 0 || control >= ControlCount()) return 0;
  slotValues* table = acquire();
  double v = std::bit_cast<double>(
      table->values[static_cast<size_t>(program) * controls_.size() + control].load());
  release();
  return v;
}

uint64_t Bank::Revision() const {
  slotValues* table = acquire();
  uint64_t v = table->revision.load();
  release();
  return v;
}

}  // namespace quillon
