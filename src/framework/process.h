// The process context a processor receives for every block: channel windows, block length,
// the block's parameter changes, events, transport and scratch, all sized when it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/bus.h"
#include "framework/midi.h"
#include "framework/param.h"

namespace tessel::process {

// One channel's samples: a window onto memory the host owns for the duration of the call.
using ChannelBuffer = std::span<float>;

// Channel windows with a capacity fixed at set-up. Append refuses instead of growing, so the
// audio thread cannot allocate through it. Swapping two lists exchanges their storage without
// allocating (the bridge swaps in its sub-block lists this way).
class ChannelList {
 public:
  ChannelList() = default;
  explicit ChannelList(size_t capacity) { channels_.reserve(capacity); }

  // Gives false when the list is full; the channel is then not added.
  bool Append(ChannelBuffer channel) {
    if (channels_.size() == channels_.capacity()) return false;
    channels_.push_back(channel);
    return true;
  }
  void Clear() { channels_.clear(); }
  // Takes back entries beyond the first n.
  void Truncate(size_t n) {
    if (n < channels_.size()) channels_.resize(n);
  }
  // Raises the capacity to at least n, keeping the entries. Set-up only.
  void Reserve(size_t n) { channels_.reserve(n); }

  size_t size() const { return channels_.size(); }
  size_t capacity() const { return channels_.capacity(); }
  bool empty() const { return channels_.empty(); }
  ChannelBuffer& operator[](size_t i) { return channels_[i]; }
  const ChannelBuffer& operator[](size_t i) const { return channels_[i]; }
  ChannelBuffer* begin() { return channels_.data(); }
  ChannelBuffer* end() { return channels_.data() + channels_.size(); }
  const ChannelBuffer* begin() const { return channels_.data(); }
  const ChannelBuffer* end() const { return channels_.data() + channels_.size(); }
  // The entries [first, first + count) as one window, e.g. a bus's channels.
  std::span<ChannelBuffer> Window(size_t first, size_t count) {
    return std::span<ChannelBuffer>(channels_).subspan(first, count);
  }

  friend void swap(ChannelList& a, ChannelList& b) noexcept { a.channels_.swap(b.channels_); }

 private:
  std::vector<ChannelBuffer> channels_;
};

// One bus's channels, a window into the context's Input or Output list, and the bus.
struct BusBuffers {
  std::span<ChannelBuffer> Channels;
  // Set when the views are made. Copying an Info copies its name, which may allocate, so the
  // audio thread changes only Channels.
  bus::Info BusInfo;
};

// A queued change of one parameter at a sample position of the block.
struct ParameterChange {
  uint32_t ParamID = 0;
  double Value = 0;  // normalised
  int32_t SampleOffset = 0;
};

// The host's transport for the block; a field counts only when its flag is set, else it is 0.
struct TransportInfo {
  bool IsPlaying = false;
  bool IsRecording = false;
  bool IsCycling = false;
  double Tempo = 0;  // beats per minute
  int32_t TimeSigNumerator = 0;
  int32_t TimeSigDenominator = 0;
  double ProjectTimeMusic = 0;  // quarter notes
  double BarPositionMusic = 0;
  double CycleStartMusic = 0;
  double CycleEndMusic = 0;
  int64_t ProjectTimeSamples = 0;
  int64_t ContinuousTimeSamples = 0;
  int32_t SamplesToNextClock = 0;
  bool HasTempo = false;
  bool HasTimeSignature = false;
  bool HasMusicalTime = false;
  bool HasBarPosition = false;
  bool HasCycle = false;
  bool HasContinuousTime = false;
};

class Context;

// Per-bus views of a context's channels. The bridge may swap InputBuses and OutputBuses with
// lists of the same length for a sub-block (vector swaps do not allocate) and swap them back.
struct MultiBusContext {
  Context* Owner = nullptr;
  std::vector<BusBuffers> InputBuses;
  std::vector<BusBuffers> OutputBuses;
  std::shared_ptr<bus::Configuration> BusConfig;
};

// The record ProcessAudio receives. Made off the audio thread with every buffer and list it will
// need; on the audio thread nothing in it allocates, locks or grows.
class Context {
 public:
  static constexpr size_t kSampleScratchCapacity = 32;
  static constexpr size_t kEventScratchCapacity = 64;

  Context(int32_t maxBlockSize, size_t changeCapacity, std::shared_ptr<param::Registry> params);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // All channels of all active input (output) buses for this (sub-)block, bus after bus.
  ChannelList Input;
  ChannelList Output;
  double SampleRate = 0;
  // Per-bus views of the same channels; null when the context was made without a configuration.
  std::unique_ptr<MultiBusContext> Buses;
  TransportInfo Transport;

  // The block length when set; otherwise the length of the first input channel if it is not
  // empty, else of the first output channel, else 0.
  int32_t NumSamples() const;
  // Sets the block length; n <= 0 sets 0.
  void SetNumSamples(int32_t n);

  // Appends while there is room; a full array takes the value and offset into the most recent
  // entry of the same id (coalesced) or discards the change (dropped).
  void AddParameterChange(const ParameterChange& change);
  // Empties the changes and zeroes both counters.
  void ResetParameterChanges();
  std::span<const ParameterChange> GetParameterChanges() const {
    return std::span<const ParameterChange>(changes_.data(), changeCount_);
  }
  bool HasParameterChanges() const { return changeCount_ > 0; }
  // Orders the changes by sample offset, stable, in preallocated scratch.
  void SortParameterChanges();
  // Sets the registered parameter's normalised value; unknown ids are ignored.
  void ApplyParameterChange(const ParameterChange& change) const;
  size_t CoalescedParameterChanges() const { return coalescedCount_; }
  size_t DroppedParameterChanges() const { return droppedCount_; }
  size_t ParameterChangeCapacity() const { return changes_.size(); }

  // Event operations, forwarded to the event buffer.
  bool AddInputEvent(const midi::Event& event) { return eventBuffer_.AddInputEvent(event); }
  bool AddOutputEvent(const midi::Event& event) { return eventBuffer_.AddOutputEvent(event); }
  void AppendOutputEvents(std::vector<midi::Event>& list) const {
    eventBuffer_.AppendOutputEvents(list);
  }
  void ReserveOutputEvents(size_t n) { eventBuffer_.ReserveOutputEvents(n); }  // set-up only
  void ClearAllEvents() { eventBuffer_.ClearAll(); }
  void ClearInputEvents() { eventBuffer_.ClearInput(); }
  void ClearOutputEvents() { eventBuffer_.ClearOutput(); }
  std::span<const midi::Event> InputEvents() const { return eventBuffer_.Input().Events(); }
  midi::EventBuffer& Events() { return eventBuffer_; }
  const midi::EventBuffer& Events() const { return eventBuffer_; }

  const std::shared_ptr<param::Registry>& Params() const { return params_; }
  int32_t MaxBlockSize() const { return static_cast<int32_t>(workBuffer_.size()); }

  // Scratch for processors: work and temporary buffers of the maximum block size, and per-sample
  // buffers of a fixed capacity (at least 32, at least the configuration's channel count).
  std::span<float> WorkBuffer() { return workBuffer_; }
  std::span<float> TempBuffer() { return tempBuffer_; }
  std::span<float> SampleIn() { return sampleIn_; }
  std::span<float> SampleOut() { return sampleOut_; }
  // Raises the per-sample buffers to at least n samples. Set-up only.
  void ReserveSampleScratch(size_t n);
  // Event lists with room for 64 events, empty; for dispatching within a process call.
  std::vector<midi::Event>& EventScratch() { return eventScratch_; }
  std::vector<midi::Event>& DispatchScratch() { return dispatchScratch_; }

 private:
  int32_t numSamples_ = 0;
  bool hasNumSamples_ = false;
  std::vector<float> workBuffer_;
  std::vector<float> tempBuffer_;
  std::vector<float> sampleIn_;
  std::vector<float> sampleOut_;
  std::shared_ptr<param::Registry> params_;
  std::vector<ParameterChange> changes_;
  std::vector<ParameterChange> sortScratch_;
  size_t changeCount_ = 0;
  size_t coalescedCount_ = 0;
  size_t droppedCount_ = 0;
  midi::EventBuffer eventBuffer_;
  std::vector<midi::Event> eventScratch_;
  std::vector<midi::Event> dispatchScratch_;
};

// A context for blocks of up to maxBlockSize samples (at least 1) with room for changeCapacity
// parameter changes (at least 1), no channels and no per-bus views.
std::unique_ptr<Context> NewContext(int32_t maxBlockSize, size_t changeCapacity,
                                    std::shared_ptr<param::Registry> params);

// Adds per-bus views for the configuration to ctx: one BusBuffers per audio input and output bus
// in index order, each with the bus's Info and no channels yet; reserves Input and Output for the
// buses' total channel counts and the per-sample scratch for the larger of them. A null
// configuration leaves ctx without views. Set-up only.
MultiBusContext* NewMultiBusContext(Context& ctx, std::shared_ptr<bus::Configuration> config);

}  // namespace tessel::process
