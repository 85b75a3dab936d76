// The LV2 UI glue's door: how a plug-in offers its editor as the X11 UI of an LV2 plug-in, and
// the UI module's registration behind lv2ui_descriptor. The UI hosts the editor a processor
// makes (the framework's EditorView, as a VST3 plug view hosts it) and talks to the plug-in only
// through the host's port writes and port events: it never reaches into the DSP instance.
#pragma once

#include <memory>
#include <span>

#include "base/error.h"
#include "framework/processor.h"
#include "lv2/lv2.h"

namespace tessel::lv2 {

// The parameter service's errors: an edit of a parameter without a control port, and a value that
// is not finite.
inline constexpr Sentinel ErrNoControlPort{"lv2: the parameter has no control port"};
inline constexpr Sentinel ErrInvalidValue{"lv2: the value is not finite"};

// One X11 UI (ui:X11UI): the editor of one LV2 plug-in.
//
// An instance makes a processor of its own with Create and the editor from it. That processor
// never processes: its parameters hold the plug-in's control ports' values as the host reports
// them (port_event, through ToNormalized and ApplyAutomationValue, as the DSP takes them), and
// the editor reads them from there. The editor's edits go out as plain port values through the
// host's write function (its parameter takes the value through single precision, as the port
// carries it), its gestures through ui:touch when offered. The editor's timers run on the host's
// idle calls (ui:idleInterface), each when its interval has nearly passed, at the latest on the
// next idle call after a port event; ui:resize learns the editor's size and the options'
// ui:scaleFactor sets its scale (1 without one).
struct UIEntry {
  const char* URI = "";  // the UI's own URI, permanent as the plug-in's
  // The plug-in it shows: its URI and control ports. It must outlive every use.
  const PluginEntry* Plugin = nullptr;
  // A new processor of the plug-in that offers an editor (plugin::EditorProvider), or null when
  // none can be made. [UI thread]
  std::unique_ptr<plugin::Processor> (*Create)() = nullptr;
};

// Start-up, from a static initialiser of the UI module: the UIs lv2ui_descriptor offers, in its
// index order. Never throws; a refused list (empty, an entry without URI, plug-in or Create, a
// URI twice) or a second registration is written to standard error and lv2ui_descriptor then
// offers nothing. Returns true on success.
bool MustRegisterUIs(std::span<const UIEntry> uis) noexcept;

}  // namespace tessel::lv2
