// ditherBinding: the editor model's one way to the plug-in (the values the panel shows and the
// edits the user makes), and processorBinding, which binds it to the processor of the same
// component.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "base/error.h"
#include "plugin/editor.h"
#include "quillon/editions.h"
#include "quillon/processor.h"

namespace quillon {

// What the editor model reads and edits. The model reaches the plug-in only through this, so
// each host binds it its own way: the VST3 editor to the processor beside it, the LV2 UI to a
// processor of its own whose parameters mirror the host's port values (both processorBinding,
// over their format's parameter service), a test to a fake. Every call is for the UI thread.
class ditherBinding {
 public:
  virtual ~ditherBinding();
  // The edition whose controls these are (the FIR edition's panel has the noise-shaper list).
  virtual editionKind Edition() const = 0;
  // The shown values by control id, by the rules of processor::editorValues.
  virtual std::array<double, kControlCount> Values() const = 0;
  // What an edit of control id sets and whether sending it changes anything, by the rules of
  // processor::editorChange (depth: the shown bit depth).
  virtual processor::editorChangeResult Change(int id, editMode mode, double plain,
                                               double depth) const = 0;
  // One gesture of the user's on control id: begin, values, end. An error from BeginEdit ends the
  // edit. A value is the user's choice even when it does not move the parameter (Change reports
  // such an edit while the program carries no bit depth or frequency): the plug-in takes it, and
  // the control shows its value again.
  virtual tessel::Error BeginEdit(uint32_t id) = 0;
  virtual tessel::Error PerformEdit(uint32_t id, double normalized) = 0;
  virtual tessel::Error EndEdit(uint32_t id) = 0;
};

// An editor over a processor: values and changes from the processor, edits through the
// framework's parameter service, which tells the host and hands the processor every value the
// user chose (ControllerParameterChanged, which sets the presence toggles; an LV2 UI's processor
// has no programs, so they stay set). The processor must outlive the binding.
class processorBinding final : public ditherBinding {
 public:
  processorBinding(processor& proc, tessel::plugin::EditorParameters parameters)
      : processor_(&proc), parameters_(std::move(parameters)) {}

  editionKind Edition() const override { return processor_->Edition(); }
  std::array<double, kControlCount> Values() const override { return processor_->editorValues(); }
  processor::editorChangeResult Change(int id, editMode mode, double plain,
                                       double depth) const override {
    return processor_->editorChange(id, mode, plain, depth);
  }
  tessel::Error BeginEdit(uint32_t id) override { return parameters_.BeginEdit(id); }
  tessel::Error PerformEdit(uint32_t id, double normalized) override {
    return parameters_.PerformEdit(id, normalized);
  }
  tessel::Error EndEdit(uint32_t id) override { return parameters_.EndEdit(id); }

 private:
  processor* processor_;
  tessel::plugin::EditorParameters parameters_;
};

}  // namespace quillon
