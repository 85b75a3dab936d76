// Program changes reach the host's own controls: after every program change, whichever thread
// applied it, the module calls restartComponent(kParamValuesChanged) once, and the host re-reads
// the program's values in it, as Ardour and JUCE hosts do. Never on the audio thread, never
// inside the host's own call to the module; with no editor open the call comes from a thread of
// the instance's own, which ends at the instance's final release. The thread sanitizer build runs
// this too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "fixture.h"
#include "host.h"
#include "host_objects.h"

namespace testhost {
namespace {

using namespace std::chrono_literals;

constexpr vst3::ParamID kProgram = 5;
constexpr int kControls = 5;

// How deep the calling thread is inside one of the host's own calls to the module.
thread_local int tInHostCall = 0;
struct hostCall {
  hostCall() { ++tInHostCall; }
  ~hostCall() { --tInHostCall; }
};

// A component handler that, on restartComponent, notes the thread and re-reads every value
// through the controller, as a host refreshing its controls does.
class restartHandler {
 public:
  struct restart {
    int32_t flags;
    std::thread::id thread;
    bool insideHostCall;
    std::array<double, kControls + 1> values;  // the controls, then the program
  };

  vst3::IComponentHandler* handler() { return &iface_.base; }
  vst3::IEditController* controller = nullptr;

  std::vector<restart> Restarts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return restarts_;
  }
  // Waits (bounded) for the n-th restart.
  bool WaitFor(size_t n) const {
    for (int i = 0; i < 400 && Restarts().size() < n; ++i) std::this_thread::sleep_for(5ms);
    return Restarts().size() >= n;
  }

 private:
  static restartHandler& self(void* s) {
    return vst3host::OwnerOf<restartHandler, vst3::IComponentHandler>(s);
  }
  static vst3::tresult query(void*, const char*, void** obj) {
    if (obj) *obj = nullptr;
    return vst3::kNoInterface;
  }
  static vst3::uint32 addRef(void*) { return 1; }
  static vst3::uint32 release(void*) { return 1; }
  static vst3::tresult edit(void*, vst3::ParamID) { return vst3::kResultOk; }
  static vst3::tresult perform(void*, vst3::ParamID, vst3::ParamValue) { return vst3::kResultOk; }
  static vst3::tresult restartComponent(void* s, vst3::int32 flags) {
    restartHandler& h = self(s);
    restart r{flags, std::this_thread::get_id(), tInHostCall > 0, {}};
    for (vst3::ParamID id = 0; id <= kControls; ++id) {
      r.values[id] = h.controller->vtbl->getParamNormalized(h.controller, id);
    }
    std::lock_guard<std::mutex> lock(h.mu_);
    h.restarts_.push_back(r);
    return vst3::kResultOk;
  }
  static constexpr vst3::IComponentHandlerVtbl vtbl_{&query,   &addRef, &release,         &edit,
                                                     &perform, &edit,   &restartComponent};

  mutable std::mutex mu_;
  std::vector<restart> restarts_;
  vst3host::Iface<vst3::IComponentHandler, restartHandler> iface_{{&vtbl_}, this};
};

// Instances of one class (the parameter's, or "Quillon"), with our handler.
template <class Base>
class restartFixture : public ModuleFixtureOf<Base> {
 protected:
  int classIndex() const {
    if constexpr (std::is_base_of_v<::testing::WithParamInterface<int>, Base>) {
      return this->GetParam();
    } else {
      return 0;
    }
  }
  // An instance, initialised, its handler ours; processing when asked.
  std::unique_ptr<HostInstance> make(bool processing) {
    std::string error;
    std::unique_ptr<HostInstance> inst =
        HostInstance::Create(this->factory_.get(), classIndex(), &error);
    EXPECT_NE(inst, nullptr) << error;
    if (!inst) return nullptr;
    if (processing) {
      EXPECT_EQ(inst->Start(48000, 256), "");
    } else {
      EXPECT_EQ(inst->component->vtbl->initialize(inst->component, nullptr), vst3::kResultOk);
    }
    handler_.controller = inst->controller;
    EXPECT_EQ(inst->controller->vtbl->setComponentHandler(inst->controller, handler_.handler()),
              vst3::kResultOk);
    return inst;
  }
  static vst3::tresult select(HostInstance& inst, double normalized) {
    hostCall inside;
    return inst.controller->vtbl->setParamNormalized(inst.controller, kProgram, normalized);
  }
  static vst3::tresult process(HostInstance& inst, ProcessBlock& block) {
    hostCall inside;
    const vst3::tresult r = inst.Process(block);
    block.inputChanges.ClearPoints();
    return r;
  }

  restartHandler handler_;
};

using RestartHostTest = restartFixture<::testing::Test>;
using RestartClassTest = restartFixture<::testing::TestWithParam<int>>;

// "Preset 2" (normalised 1) from each path a host has: its values are all 0.
TEST_P(RestartClassTest, EveryPathOfAProgramChangeRestartsOnceOutsideTheHostsCalls) {
  enum path { idleController, pendingController, automation, both };
  const struct {
    const char* what;
    path how;
  } rows[] = {
      {"the controller while nothing processes", idleController},
      {"the controller while processing, applied by the next process call", pendingController},
      {"the program parameter in a process call", automation},
      {"both at once, as Ardour loads a preset", both},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<HostInstance> inst = make(row.how != idleController);
    ASSERT_TRUE(inst);
    const size_t before = handler_.Restarts().size();
    ProcessBlock block({2}, {2}, 256);
    if (row.how != automation) {
      ASSERT_EQ(select(*inst, 1.0), vst3::kResultOk);
    }
    if (row.how == automation || row.how == both) block.inputChanges.Add(kProgram, 17, 1.0);
    if (row.how != idleController) {
      ASSERT_EQ(process(*inst, block), vst3::kResultOk);
    }
    ASSERT_TRUE(handler_.WaitFor(before + 1));
    // A state round trip right after must not carry the restart inside it either.
    MemoryStream state;
    {
      hostCall inside;
      ASSERT_EQ(inst->component->vtbl->getState(inst->component, state.stream()), vst3::kResultOk);
      state.position = 0;
      ASSERT_EQ(inst->component->vtbl->setState(inst->component, state.stream()), vst3::kResultOk);
    }
    std::this_thread::sleep_for(4 * 30ms);
    const std::vector<restartHandler::restart> restarts = handler_.Restarts();
    ASSERT_EQ(restarts.size(), before + 1) << "once";
    const restartHandler::restart& r = restarts.back();
    EXPECT_EQ(r.flags, vst3::kParamValuesChanged);
    EXPECT_FALSE(r.insideHostCall);
    EXPECT_NE(r.thread, std::this_thread::get_id()) << "not on the thread that processes";
    EXPECT_EQ(r.values, (std::array<double, kControls + 1>{0, 0, 0, 0, 0, 1}))
        << "the host reads the program's values";
    handler_.controller->vtbl->setComponentHandler(handler_.controller, nullptr);
  }
}

// A selection of the program already chosen, or of none, changes nothing and tells nothing; an
// instance without a handler starts no thread and its programs still apply.
TEST_F(RestartHostTest, NoChangeNoRestartAndNoHandlerNoThread) {
  std::unique_ptr<HostInstance> inst = make(false);
  ASSERT_TRUE(inst);
  ASSERT_EQ(select(*inst, 0.0), vst3::kResultOk);
  EXPECT_EQ(select(*inst, std::numeric_limits<double>::quiet_NaN()), vst3::kResultFalse);
  std::this_thread::sleep_for(4 * 30ms);
  EXPECT_TRUE(handler_.Restarts().empty());

  std::string error;
  std::unique_ptr<HostInstance> bare = HostInstance::Create(factory_.get(), 0, &error);
  ASSERT_TRUE(bare) << error;
  ASSERT_EQ(bare->component->vtbl->initialize(bare->component, nullptr), vst3::kResultOk);
  ASSERT_EQ(select(*bare, 0.5), vst3::kResultOk);
  EXPECT_EQ(bare->controller->vtbl->getParamNormalized(bare->controller, 0), 0);
}

// The final release while a restart is due ends the thread: nothing reaches the host after it,
// and releasing many instances in turn leaves nothing running (the module is unloaded last).
TEST_F(RestartHostTest, TheFinalReleaseEndsTheThreadWithARestartDue) {
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<HostInstance> inst = make(false);
    ASSERT_TRUE(inst);
    ASSERT_EQ(select(*inst, (i % 2 + 1) / 2.0), vst3::kResultOk);
    inst.reset();
  }
  const size_t after = handler_.Restarts().size();
  std::this_thread::sleep_for(4 * 30ms);
  EXPECT_EQ(handler_.Restarts().size(), after);
}

// The audio thread applies programs from automation while the UI thread selects others, the
// restarts arrive from the instance's thread meanwhile, and other instances come and go.
TEST_F(RestartHostTest, ProgramsFromBothThreadsWhileRestartsArrive) {
  std::unique_ptr<HostInstance> inst = make(true);
  ASSERT_TRUE(inst);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    ProcessBlock block({2}, {2}, 256);
    for (int n = 0; !stop.load(); ++n) {
      if (n % 7 == 0) block.inputChanges.Add(kProgram, n % 256, (n / 7 % 3) / 2.0);
      inst->Process(block);
      block.inputChanges.ClearPoints();
      blocks.fetch_add(1);
    }
  });
  for (int round = 0; round < 40 || blocks.load() < 500; ++round) {
    select(*inst, (round % 3) / 2.0);
    std::this_thread::sleep_for(2ms);
    if (round % 10 == 0) {
      std::string error;
      std::unique_ptr<HostInstance> other = HostInstance::Create(factory_.get(), 1, &error);
      ASSERT_TRUE(other) << error;
      ASSERT_EQ(other->component->vtbl->initialize(other->component, nullptr), vst3::kResultOk);
      other->controller->vtbl->setComponentHandler(other->controller, other->handler.handler());
      select(*other, 1.0);
    }
  }
  stop = true;
  audio.join();
  EXPECT_TRUE(handler_.WaitFor(1));
  for (const restartHandler::restart& r : handler_.Restarts()) EXPECT_FALSE(r.insideHostCall);
}

INSTANTIATE_TEST_SUITE_P(Classes, RestartClassTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Class" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace testhost
