// An LV2 instance over a framework processor: creation at a rate, connections, activation, and
// the run that turns port values into parameter changes and port buffers into channels.
#include "lv2/detail/instance.h"

#include <algorithm>
#include <bit>

#include "base/check.h"
#include "lv2/detail/host.h"

namespace tessel::lv2 {

std::unique_ptr<instance> instance::Create(const PluginEntry& entry, double sampleRate) {
  if (!entry.Create) return nullptr;
  std::unique_ptr<instance> in(new instance());
  in->processor_ = entry.Create();
  if (!in->processor_) return nullptr;
  plugin::Processor* p = in->processor_.get();
  // The rate is checked here, where a refusal can still be answered with null.
  if (p->Initialize(sampleRate, static_cast<int32_t>(kMaxBlock))) return nullptr;
  Result<PortTable> table = PortTable::Make(entry, *p);
  if (table.err) return nullptr;
  in->ports_ = std::move(table.value);
  in->sampleRate_ = sampleRate;
  in->automation_ = plugin::As<plugin::AutomationParameterProcessor>(p);
  in->processingState_ = plugin::As<plugin::ProcessingStateProcessor>(p);
  in->terminating_ = plugin::As<plugin::TerminatingProcessor>(p);

  std::shared_ptr<param::Registry> registry = p->GetParameters();
  in->connections_.assign(in->ports_.Count(), nullptr);
  for (const Port& port : in->ports_.Ports()) {
    switch (port.Kind) {
      case PortKind::ControlInput:
        in->controls_.push_back({port.Index, registry->Get(port.ParamID)});
        break;
      case PortKind::AudioInput:
      case PortKind::AudioOutput: {
        std::vector<audioBus>& buses =
            port.Kind == PortKind::AudioInput ? in->inputs_ : in->outputs_;
        if (port.Channel == 0) buses.push_back({port.Index, 0});
        ++buses.back().channels;
        break;
      }
    }
  }
  in->ctx_ = process::NewContext(static_cast<int32_t>(kMaxBlock), 1, registry);
  process::NewMultiBusContext(*in->ctx_, p->GetBuses());
  in->ready_ = true;
  return in;
}

instance::~instance() {
  if (stage_ == instanceStage::active) {
    TESSEL_REPORT("cleanup called while active");
    stop();
  }
  if (terminating_) terminating_->Terminate();
}

void instance::Connect(uint32_t port, void* data) {
  TESSEL_CHECK(port < connections_.size(), );
  connections_[port] = data;
}

void instance::Activate() {
  if (stage_ == instanceStage::active) TESSEL_REPORT("activate called while active");
  ready_ = !processor_->Initialize(sampleRate_, static_cast<int32_t>(kMaxBlock)) &&
           !processor_->SetActive(true);
  if (ready_ && processingState_) ready_ = !processingState_->SetProcessing(true);
  stage_ = instanceStage::active;
}

void instance::Deactivate() {
  TESSEL_CHECK(stage_ == instanceStage::active, );
  stop();
}

void instance::stop() {
  if (processingState_) processingState_->SetProcessing(false);
  processor_->SetActive(false);
  stage_ = instanceStage::inactive;
}

// A port value that has not changed since the last run is not applied again: applying it would
// find the parameter within UnchangedTolerance of it and change nothing anyway.
void instance::applyControls() {
  for (control& c : controls_) {
    const std::optional<float> value = hostControl(static_cast<const float*>(connections_[c.port]));
    if (!value || !c.parameter) continue;
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    if (c.seen && bits == c.lastBits) continue;
    c.seen = true;
    c.lastBits = bits;
    if (std::optional<double> normalized = PortTable::ToNormalized(*c.parameter, *value)) {
      plugin::ApplyAutomationValue(*c.parameter, *normalized, automation_);
    }
  }
}

// A bus is taken whole or not at all, as the VST3 path takes one: with a channel unconnected it
// gets no channels (an input bus then reads as silence, an output bus is left alone).
void instance::mapBuses(const std::vector<audioBus>& buses, process::ChannelList& list,
                        std::vector<process::BusBuffers>* views, size_t offset, size_t frames) {
  list.Clear();
  for (size_t b = 0; b < buses.size(); ++b) {
    if (views && b < views->size()) (*views)[b].Channels = {};
    const audioBus& bus = buses[b];
    bool whole = true;
    for (int32_t c = 0; c < bus.channels; ++c) {
      if (!connections_[bus.firstPort + static_cast<uint32_t>(c)]) whole = false;
    }
    if (!whole) continue;
    const size_t first = list.size();
    for (int32_t c = 0; c < bus.channels; ++c) {
      auto* port = static_cast<float*>(connections_[bus.firstPort + static_cast<uint32_t>(c)]);
      list.Append(hostAudio(port, offset, frames));
    }
    if (views && b < views->size()) {
      (*views)[b].Channels = list.Window(first, list.size() - first);
    }
  }
}

void instance::silenceOutputs(uint32_t frames) {
  for (const audioBus& bus : outputs_) {
    for (int32_t c = 0; c < bus.channels; ++c) {
      std::span<float> out = hostAudio(
          static_cast<float*>(connections_[bus.firstPort + static_cast<uint32_t>(c)]), 0, frames);
      std::fill(out.begin(), out.end(), 0.0f);
    }
  }
}

void instance::Run(uint32_t frames) {
  if (stage_ != instanceStage::active) TESSEL_REPORT("run called while inactive");
  applyControls();
  if (!ready_) {
    silenceOutputs(frames);
    return;
  }
  process::MultiBusContext* views = ctx_->Buses.get();
  uint32_t done = 0;
  do {
    const uint32_t n = std::min(frames - done, kMaxBlock);
    mapBuses(inputs_, ctx_->Input, views ? &views->InputBuses : nullptr, done, n);
    mapBuses(outputs_, ctx_->Output, views ? &views->OutputBuses : nullptr, done, n);
    ctx_->SetNumSamples(static_cast<int32_t>(n));
    processor_->ProcessAudio(*ctx_);
    done += n;
  } while (done < frames);
}

}  // namespace tessel::lv2
