// What an editor test expects on screen: the panel state the editor shows for a processor's
// values, and whether a window's pixels are the painter's frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quillon/editor_model.h"
#include "quillon/processor.h"

namespace testsupport {

// The state of the panel for the values set(processor) gives a fresh processor of the edition,
// with the field's text (the shown depth without one), focus and selection.
template <class Set>
quillon::ditherPanelState ShownPanel(int edition, Set&& set, int focus = -1,
                                     const char* depth = nullptr, size_t caret = 0,
                                     size_t anchor = 0) {
  quillon::processor local(static_cast<quillon::editionKind>(edition));
  set(local);
  quillon::ditherPanelState s;
  s.values = local.editorValues();
  s.depth = depth ? depth : std::to_string(int(s.values[0]));
  s.focus = focus;
  s.caret = caret;
  s.anchor = anchor;
  return s;
}

// Whether the ZPixmap bytes of a 24-bit TrueColor window (blue, green, red, pad) hold the
// painter's RGBA frame.
inline bool SameAsFrame(const std::vector<uint8_t>& got, const std::vector<uint8_t>& frame) {
  if (frame.empty() || got.size() != frame.size()) return false;
  for (size_t i = 0; i < frame.size(); i += 4) {
    if (got[i] != frame[i + 2] || got[i + 1] != frame[i + 1] || got[i + 2] != frame[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace testsupport
