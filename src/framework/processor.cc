// The base processor's defaults and hook order; the interfaces' out-of-line destructors anchor
// their type information, which capability discovery compares.
#include "framework/processor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessel::plugin {

Processor::~Processor() = default;
HostCallObserver::~HostCallObserver() = default;
TerminatingProcessor::~TerminatingProcessor() = default;
ProcessingStateProcessor::~ProcessingStateProcessor() = default;
OutputEventCapacityProvider::~OutputEventCapacityProvider() = default;
LatencyChangeProcessor::~LatencyChangeProcessor() = default;
AutomationParameterProcessor::~AutomationParameterProcessor() = default;
ControllerParameterProcessor::~ControllerParameterProcessor() = default;
StatefulProcessor::~StatefulProcessor() = default;
EditorStateProvider::~EditorStateProvider() = default;
FactoryProgramProvider::~FactoryProgramProvider() = default;
MIDIControllerMapper::~MIDIControllerMapper() = default;
EditorProvider::~EditorProvider() = default;
TransportNeedsProvider::~TransportNeedsProvider() = default;

bool ApplyAutomationValue(param::Parameter& parameter, double normalized,
                          AutomationParameterProcessor* automation) {
  // Must come before the clamp: std::clamp hands NaN through and would turn an infinity into 0 or
  // 1.
  if (!std::isfinite(normalized)) return false;
  const double value = std::clamp(normalized, 0.0, 1.0);
  // The comparison is with the stored value, not the last one sent, so tiny steps still add up:
  // from 0.5, a write of 0.5000008 is ignored, but a following 0.5000016 differs by 1.6e-6 and is
  // taken.
  if (std::fabs(value - parameter.GetNormalized()) <= UnchangedTolerance) return false;
  parameter.SetNormalized(value);
  // Runs after the set, so a callback that reads the parameter already finds the new value.
  if (automation) automation->AutomationParameterChanged(parameter.ID, value);
  return true;
}

// A layout passed in is shared with the caller, not copied. The null test is made before the move,
// so buses_ is filled either way.
BaseProcessor::BaseProcessor(std::shared_ptr<bus::Configuration> buses)
    : params_(param::NewRegistry()),
      buses_(buses ? std::move(buses) : std::make_shared<bus::Configuration>(bus::Stereo())) {}

Error BaseProcessor::Initialize(double sampleRate, int32_t maxBlockSize) {
  // Stored before the hook runs, so the hook can read SampleRate(); the new rate stays even when
  // the hook fails.
  sampleRate_ = sampleRate;
  if (onInitialize_) return onInitialize_(sampleRate, maxBlockSize);
  return {};
}

Error BaseProcessor::SetActive(bool active) {
  // A processor switched off starts its next activation from a clean state.
  if (!active && onReset_) onReset_();
  // By now the reset hook has run, so an error from here does not undo the reset.
  if (onSetActive_) return onSetActive_(active);
  return {};
}

BaseProcessor NewBaseProcessor() {
  return BaseProcessor();
}

BaseProcessor NewBaseProcessor(bus::Configuration buses) {
  return BaseProcessor(std::make_shared<bus::Configuration>(std::move(buses)));
}

BaseProcessor NewBaseProcessor(std::shared_ptr<bus::Configuration> buses) {
  return BaseProcessor(std::move(buses));
}

}  // namespace tessel::plugin
