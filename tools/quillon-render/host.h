// The render tool's VST3 host: loads a module through its three exports, creates an instance of a
// class and drives it through its interfaces in the order a DAW uses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vst3/abi.h"
#include "vst3host/instance.h"
#include "vst3host/module.h"

namespace quillon::render {

namespace vst3 = tessel::vst3;
using vst3host::Parameter;

// ~/.vst3/Quillon.vst3, where the module installs itself.
std::string DefaultModulePath();

using ClassEntry = vst3host::ClassInfo;

// One loaded module: dlopen'ed, entered, with its factory. Safe to use from several threads
// only through the instances it makes; Create and the instances' set-up take a shared lock.
class Module {
 public:
  static tessel::Result<std::unique_ptr<Module>> Load(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& Path() const { return module_->Path(); }
  const std::vector<ClassEntry>& Classes() const { return classes_; }
  // The audio-effect class whose name or alias is `name` (case-insensitive): "Quillon",
  // "Quillon (IIR Win32)", "Quillon (FIR)", or "default"/"shelf", "iir"/"win32", "fir".
  tessel::Result<const ClassEntry*> FindClass(const std::string& name) const;
  vst3::IPluginFactory* Factory() const { return factory_.get(); }

 private:
  Module() = default;
  std::unique_ptr<vst3host::Module> module_;
  vst3host::Ref<vst3::IPluginFactory> factory_;
  std::vector<ClassEntry> classes_;
};

// A live instance: created, initialised and set up for processing at one sample rate.
class Instance {
 public:
  // createInstance, initialize, the handler, component state into the controller, the stereo
  // bus layout, activated buses and 32-bit processing. Start() does the rest.
  static tessel::Result<std::unique_ptr<Instance>> Create(const Module& module,
                                                          const ClassEntry& cls);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const std::vector<Parameter>& Parameters() const { return parameters_; }
  // By id ("3"), by title, or by a unique case-insensitive beginning of a title.
  tessel::Result<const Parameter*> FindParameter(const std::string& name) const;
  // The display text of a normalised value, as the host shows it.
  std::string Display(const Parameter& p, double normalized) const;
  double Normalized(const Parameter& p) const;
  double Plain(const Parameter& p, double normalized) const;
  double ToNormalized(const Parameter& p, double plain) const;
  // Parses `text` for the parameter: a list entry's display name (or a unique beginning of
  // one), or a plain number within the range, optionally followed by the parameter's unit.
  tessel::Result<double> ParseValue(const Parameter& p, const std::string& text) const;
  // setParamNormalized on the controller (before processing starts).
  tessel::Error Set(const Parameter& p, double normalized);

  // setupProcessing at the rate with maxBlock samples, setActive, setProcessing.
  tessel::Error Start(double sampleRate, int32_t maxBlock);
  // One block, in place is allowed: left/right in, left/right out.
  tessel::Error Process(float* const in[2], float* const out[2], int32_t frames);
  // setProcessing(false), setActive(false), terminate.
  void Stop();

 private:
  Instance() = default;
  struct Handler;
  vst3host::Plugin plugin_;
  vst3::IComponent* component_ = nullptr;  // plugin_'s, for short
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  std::unique_ptr<Handler> handler_;
  std::vector<Parameter> parameters_;
  bool initialized_ = false;
  bool started_ = false;
  vst3::ProcessData data_{};
  vst3::AudioBusBuffers inputBus_{};
  vst3::AudioBusBuffers outputBus_{};
  float* inputs_[2] = {};
  float* outputs_[2] = {};
  vst3::ProcessContext context_{};
};

// Lower-case ASCII copy, for case-insensitive matching.
std::string Lower(std::string s);

}  // namespace quillon::render
