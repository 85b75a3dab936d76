// One instance of a class: the component with the processor and controller it answers, the
// component's state handed to the controller, and the controller's parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "ref.h"
#include "vst3/abi.h"

namespace vst3host {

namespace vst3 = tessel::vst3;

// The three interfaces of a single-component class; processor or controller is null when the
// component does not answer it.
struct Plugin {
  Ref<vst3::IComponent> component;
  Ref<vst3::IAudioProcessor> processor;
  Ref<vst3::IEditController> controller;
};

// createInstance(cid, IComponent), then queryInterface for IAudioProcessor and IEditController.
tessel::Result<Plugin> CreatePlugin(vst3::IPluginFactory* factory, const char cid[16]);

// component getState into controller setComponentState, through a memory stream, as hosts do
// after initialize.
tessel::Error TransferState(vst3::IComponent* component, vst3::IEditController* controller);

// One parameter as the controller describes it, with its plain range.
struct Parameter {
  vst3::ParamID id = 0;
  std::string title;
  std::string units;
  int32_t stepCount = 0;
  int32_t flags = 0;
  double defaultNormalized = 0;
  double minimum = 0;  // plain value at normalised 0
  double maximum = 0;  // plain value at normalised 1
  bool IsList() const { return (flags & vst3::ParameterInfo::kIsList) != 0; }
  bool IsProgram() const { return (flags & vst3::ParameterInfo::kIsProgramChange) != 0; }
};

// Every parameter the controller lists, in its order; an index whose getParameterInfo fails is
// left out.
std::vector<Parameter> Parameters(vst3::IEditController* controller);

}  // namespace vst3host
