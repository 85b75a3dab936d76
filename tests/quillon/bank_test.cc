// The program bank: switching programs, the "PB01" block and its validation, concurrent use.
#include "quillon/bank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/param.h"
#include "framework/state.h"

namespace quillon {
namespace {

using tessel::param::Parameter;

// Three continuous controls; program 0 starts at (0.1, 0.2, 0.3), the others at 0.
struct BankFixture : ::testing::Test {
  void SetUp() override {
    const double defaults[] = {0.1, 0.2, 0.3};
    for (uint32_t id = 0; id < 3; ++id) {
      controls.push_back(
          tessel::param::New(id, "Control " + std::to_string(id)).Default(defaults[id]).Build());
    }
    bank = Bank::New(controls, 3, [this](int32_t program, int32_t control) {
      return program == 0 ? controls[control]->GetNormalized() : 0.0;
    });
  }

  std::vector<double> live() const {
    std::vector<double> v;
    for (const auto& c : controls) v.push_back(c->GetNormalized());
    return v;
  }
  std::vector<uint8_t> saved() const {
    tessel::state::BytesWriter w;
    EXPECT_FALSE(bank->Save(w));
    return w.Take();
  }
  tessel::Error load(const std::vector<uint8_t>& bytes) {
    tessel::state::BytesReader r(bytes);
    return bank->Load(r);
  }

  std::vector<std::shared_ptr<Parameter>> controls;
  std::unique_ptr<Bank> bank;
};

std::vector<uint8_t> block(const std::vector<double>& values) {
  std::vector<uint8_t> b = {'P', 'B', '0', '1'};
  for (double v : values) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return b;
}

TEST_F(BankFixture, SelectStoresTheProgramBeingLeftAndLoadsTheChosenOne) {
  EXPECT_EQ(saved(), block({0.1, 0.2, 0.3, 0, 0, 0, 0, 0, 0}));

  controls[1]->SetNormalized(0.75);  // an edit while program 0 is active
  bank->Select(1);
  EXPECT_EQ(live(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(bank->Stored(0, 1), 0.75);
  EXPECT_EQ(bank->Revision(), 2u);

  controls[2]->SetNormalized(0.5);
  bank->Select(0);
  EXPECT_EQ(live(), (std::vector<double>{0.1, 0.75, 0.3}));
  EXPECT_EQ(bank->Stored(1, 2), 0.5);
  bank->Select(1);
  EXPECT_EQ(live(), (std::vector<double>{0, 0, 0.5}));
  EXPECT_EQ(bank->Revision(), 6u);
}

TEST_F(BankFixture, OutOfRangeAndCurrentSelectionsChangeNothing) {
  controls[0]->SetNormalized(0.9);
  const std::vector<uint8_t> before = saved();
  for (int32_t index : {3, -1, 0, 1000, INT32_MIN}) {
    bank->Select(index);
    EXPECT_EQ(controls[0]->GetNormalized(), 0.9) << index;
    EXPECT_EQ(saved(), before) << index;
    EXPECT_EQ(bank->Active(), 0);
  }
  EXPECT_EQ(bank->Revision(), 0u);
}

TEST_F(BankFixture, ABoundSelectorNamesTheProgramBeingLeft) {
  auto selector = tessel::param::Choice(
                      5, "Program", {{0, "Default", {}}, {1, "Preset 1", {}}, {2, "Preset 2", {}}})
                      .Build();
  bank->BindSelector(selector.get());
  // As the framework does: apply the program first, then move the selector.
  auto apply = [&](int32_t index) {
    bank->Select(index);
    selector->SetPlain(index);
  };
  apply(2);
  controls[0]->SetNormalized(0.4);
  apply(1);
  EXPECT_EQ(bank->Stored(2, 0), 0.4);
  EXPECT_EQ(bank->Stored(0, 0), 0.1);

  // The selector, not the last index asked for, decides: with it still at 1, selecting 1 again
  // is the current program and changes nothing.
  bank->Select(2);
  EXPECT_EQ(controls[0]->GetNormalized(), 0.4);
  bank->Select(1);
  EXPECT_EQ(controls[0]->GetNormalized(), 0.4);
}

TEST_F(BankFixture, SaveAndLoadRoundTrip) {
  const std::vector<uint8_t> other = block({1, 0.5, 0, 0.25, 0.125, 1, 0, 0, 0.75});
  ASSERT_FALSE(load(other));
  EXPECT_EQ(saved(), other);
  EXPECT_EQ(bank->Revision(), 0u);
  // Loading changes the stored programs, not the live values.
  EXPECT_EQ(live(), (std::vector<double>{0.1, 0.2, 0.3}));
  ASSERT_FALSE(load(saved()));
  EXPECT_EQ(saved(), other);
  bank->Select(2);
  EXPECT_EQ(live(), (std::vector<double>{0, 0, 0.75}));
}

TEST_F(BankFixture, InvalidBlocksKeepTheOldPrograms) {
  bank->Select(1);
  const std::vector<uint8_t> before = saved();
  std::vector<double> values = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  std::vector<std::vector<uint8_t>> bad;
  values[6] = 1.5;  // the seventh value
  bad.push_back(block(values));
  values[6] = std::nan("");
  bad.push_back(block(values));
  values[6] = -0.25;
  bad.push_back(block(values));
  values[6] = 0;
  std::vector<uint8_t> longer = block(values);
  longer.push_back(0);
  bad.push_back(longer);
  std::vector<uint8_t> shorter = block(values);
  shorter.pop_back();
  bad.push_back(shorter);
  std::vector<uint8_t> magic = block(values);
  magic[3] = '2';
  bad.push_back(magic);
  bad.push_back({'P'});

  for (size_t i = 0; i < bad.size(); ++i) {
    tessel::Error err = load(bad[i]);
    EXPECT_TRUE(tessel::Is(err, errInvalidState)) << i;
    EXPECT_EQ(err.Text(), "invalid program bank state") << i;
    EXPECT_EQ(saved(), before) << i;
  }

  EXPECT_FALSE(load({}));  // an empty block is no change
  EXPECT_EQ(saved(), before);
}

struct failingReader : tessel::state::Reader {
  tessel::Result<size_t> Read(std::span<uint8_t>) override {
    return {0, tessel::NewError("disk on fire")};
  }
};

// Stores at most `room` bytes, then reports a short count without an error.
struct shortWriter : tessel::state::Writer {
  explicit shortWriter(size_t room, tessel::Error err = {}) : room(room), err(err) {}
  tessel::Result<size_t> Write(std::span<const uint8_t> data) override {
    size_t n = std::min(room, data.size());
    room -= n;
    return {n, err};
  }
  size_t room;
  tessel::Error err;
};

TEST_F(BankFixture, StreamErrorsAreReported) {
  failingReader r;
  EXPECT_EQ(bank->Load(r).Text(), "disk on fire");

  shortWriter shortByOne(bank->BlockSize() - 1);
  tessel::Error err = bank->Save(shortByOne);
  EXPECT_TRUE(tessel::Is(err, tessel::state::ErrShortWrite));
  EXPECT_EQ(err.Text(), "short write");

  tessel::Error own = tessel::NewError("device gone");
  shortWriter failing(0, own);
  EXPECT_TRUE(tessel::Is(bank->Save(failing), own));
}

// A reader that hands out its bytes a few at a time, as host streams may.
struct tricklingReader : tessel::state::Reader {
  explicit tricklingReader(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
  tessel::Result<size_t> Read(std::span<uint8_t> buf) override {
    if (pos == bytes.size()) return {0, tessel::Error(tessel::state::ErrEOF)};
    size_t n = std::min({buf.size(), bytes.size() - pos, size_t{3}});
    std::memcpy(buf.data(), bytes.data() + pos, n);
    pos += n;
    return {n, {}};
  }
  std::vector<uint8_t> bytes;
  size_t pos = 0;
};

TEST_F(BankFixture, LoadReadsThroughShortReads) {
  const std::vector<uint8_t> other = block({1, 1, 1, 0.5, 0.5, 0.5, 0, 0, 0});
  tricklingReader r(other);
  ASSERT_FALSE(bank->Load(r));
  EXPECT_EQ(saved(), other);
}

// Select on one thread while another saves and loads: every saved program is one that a single
// store wrote (all its controls equal), and replaced tables are never used after they are freed
// (the sanitizer builds check that part).
TEST_F(BankFixture, ConcurrentSelectSaveAndLoad) {
  const std::vector<uint8_t> uniform = block({0.5, 0.5, 0.5, 0.25, 0.25, 0.25, 1, 1, 1});
  ASSERT_FALSE(load(uniform));
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::thread audio([&] {
    int round = 0;
    while (!stop.load()) {
      rounds.store(round);
      double v = (round % 97) / 96.0;
      for (const auto& c : controls) c->SetNormalized(v);
      bank->Select(round % 3);
      ++round;
    }
  });
  for (int i = 0; i < 5000 || rounds.load() < 5000; ++i) {
    std::vector<uint8_t> bytes = saved();
    ASSERT_EQ(bytes.size(), bank->BlockSize());
    for (int p = 0; p < 3; ++p) {
      const uint8_t* first = bytes.data() + 4 + 8 * 3 * p;
      for (int c = 1; c < 3; ++c) {
        ASSERT_EQ(std::memcmp(first, first + 8 * c, 8), 0) << "program " << p << " torn";
      }
    }
    if (i % 4 == 0) {
      ASSERT_FALSE(load(uniform));
    }
  }
  stop.store(true);
  audio.join();
}

}  // namespace
}  // namespace quillon
