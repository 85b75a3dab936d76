// One LV2 instance: its processor, its port table and connections, and the context run() hands
// the processor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/process.h"
#include "framework/processor.h"
#include "lv2/lv2.h"

namespace tessel::lv2 {

// The longest block one ProcessAudio call gets: the processor is initialised with it, and a
// longer run is cut into pieces of it (LV2 bounds no run's length).
inline constexpr uint32_t kMaxBlock = 4096;

enum class instanceStage : uint8_t { inactive, active };

class instance {
 public:
  // Null when entry makes no processor, the processor refuses the rate (its Initialize fails)
  // or the ports do not fit it; nothing is written anywhere. [instantiation thread]
  static std::unique_ptr<instance> Create(const PluginEntry& entry, double sampleRate);
  // Deactivates an active instance (reported: hosts must deactivate first), then terminates a
  // TerminatingProcessor. [instantiation thread]
  ~instance();
  instance(const instance&) = delete;
  instance& operator=(const instance&) = delete;

  // [audio class] Null data disconnects; an index out of range is reported and ignored.
  void Connect(uint32_t port, void* data);
  // [instantiation thread] Starts from a fresh history, as a VST3 set-up followed by activation
  // does: the processor is initialised again at the instance's rate, activated and set
  // processing.
  void Activate();
  // [instantiation thread] Stops processing and deactivates.
  void Deactivate();
  // [audio thread, active] Reads every connected control port once and applies each change as
  // a VST3 parameter change at offset 0 is applied, then processes frames (0 included) in
  // blocks of at most kMaxBlock. No allocation, lock or system call.
  void Run(uint32_t frames);

  instanceStage Stage() const { return stage_; }

 private:
  struct control {
    uint32_t port = 0;
    param::Parameter* parameter = nullptr;
    uint32_t lastBits = 0;  // the port value last applied, bit for bit
    bool seen = false;
  };
  struct audioBus {
    uint32_t firstPort = 0;
    int32_t channels = 0;
  };

  instance() = default;
  void applyControls();
  void mapBuses(const std::vector<audioBus>& buses, process::ChannelList& list,
                std::vector<process::BusBuffers>* views, size_t offset, size_t frames);
  void silenceOutputs(uint32_t frames);
  void stop();

  std::unique_ptr<plugin::Processor> processor_;
  plugin::AutomationParameterProcessor* automation_ = nullptr;
  plugin::ProcessingStateProcessor* processingState_ = nullptr;
  plugin::TerminatingProcessor* terminating_ = nullptr;
  std::unique_ptr<process::Context> ctx_;
  PortTable ports_;
  std::vector<void*> connections_;  // by port index
  std::vector<control> controls_;
  std::vector<audioBus> inputs_;
  std::vector<audioBus> outputs_;
  double sampleRate_ = 0;
  instanceStage stage_ = instanceStage::inactive;
  // The last Initialize or SetActive succeeded; otherwise a run writes silence.
  bool ready_ = false;
};

}  // namespace tessel::lv2
