// A scriptable processor for the component tests: records the calls it gets and fails or throws
// on request, and a helper registering a component of one under a handle.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/bus.h"
#include "framework/param.h"
#include "framework/processor.h"
#include "plugin/component.h"
#include "plugin/handles.h"

namespace tessel::plugin::testing {

struct observedCall {
  std::string method;
  std::array<int64_t, 3> ints;
  double f;
};

// What the processor did, kept apart from it so a test can read it after the component (and
// with it the processor) is gone.
struct fakeLog {
  std::vector<std::pair<double, int32_t>> initializations;  // sample rate, block size
  std::vector<bool> activations;
  std::vector<bool> processingSwitches;
  std::vector<observedCall> observed;
  int terminations = 0;
  int processBlocks = 0;
};

class fakeProcessor : public Processor,
                      public HostCallObserver,
                      public TerminatingProcessor,
                      public ProcessingStateProcessor {
 public:
  explicit fakeProcessor(std::shared_ptr<fakeLog> log,
                         std::shared_ptr<bus::Configuration> buses =
                             std::make_shared<bus::Configuration>(bus::Stereo()))
      : log_(std::move(log)), buses_(std::move(buses)), params_(param::NewRegistry()) {
    (void)params_->Add(param::New(7, "Gain").Build());
  }

  std::shared_ptr<bus::Configuration> GetBuses() override {
    if (throwInGetBuses) throw std::runtime_error("fake: buses exploded");
    return buses_;
  }
  int32_t GetLatencySamples() override { return latency; }
  std::shared_ptr<param::Registry> GetParameters() override { return params_; }
  int32_t GetTailSamples() override { return tail; }
  Error Initialize(double sampleRate, int32_t maxBlockSize) override {
    log_->initializations.emplace_back(sampleRate, maxBlockSize);
    if (failInitialize) return NewError("fake: cannot initialize");
    return {};
  }
  void ProcessAudio(process::Context&) override { ++log_->processBlocks; }
  Error SetActive(bool active) override {
    log_->activations.push_back(active);
    return {};
  }
  void ObserveHostCall(const HostCall& call) override {
    log_->observed.push_back({std::string(call.Method), call.Int, call.Float});
  }
  Error Terminate() override {
    ++log_->terminations;
    if (failTerminate) return NewError("fake: cannot terminate");
    return {};
  }
  Error SetProcessing(bool processing) override {
    if (failSetProcessing) return NewError("fake: cannot switch processing");
    log_->processingSwitches.push_back(processing);
    return {};
  }

  bool throwInGetBuses = false;
  bool failInitialize = false;
  bool failTerminate = false;
  bool failSetProcessing = false;
  int32_t latency = 0;
  int32_t tail = 0;

 private:
  std::shared_ptr<fakeLog> log_;
  std::shared_ptr<bus::Configuration> buses_;
  std::shared_ptr<param::Registry> params_;
};

// A component over a new fake processor, registered under a fresh handle.
struct registeredFake {
  std::shared_ptr<fakeLog> log = std::make_shared<fakeLog>();
  fakeProcessor* processor = nullptr;
  componentImpl* component = nullptr;
  uint64_t handle = 0;

  explicit registeredFake(std::shared_ptr<bus::Configuration> buses =
                              std::make_shared<bus::Configuration>(bus::Stereo())) {
    auto p = std::make_unique<fakeProcessor>(log, std::move(buses));
    processor = p.get();
    std::unique_ptr<componentImpl> c = newComponent(std::move(p));
    component = c.get();
    auto w = std::make_unique<componentWrapper>();
    w->component = std::move(c);
    handle = registerComponent(std::move(w));
  }
  ~registeredFake() { CoreReleaseComponent(handle); }
  registeredFake(const registeredFake&) = delete;
  registeredFake& operator=(const registeredFake&) = delete;
};

}  // namespace tessel::plugin::testing
