// The panel kit's input vocabulary: the native layer's decoded buttons, keys and modifiers, named
// here for the kit's callers. Nothing above the native layer decodes X11 values again.
#pragma once

#include "native/native.h"

namespace tessel::panel {

using Button = native::Button;
using enum native::Button;
using Key = native::Key;
using enum native::Key;
using Modifiers = native::Modifiers;
using native::ModAlt;
using native::ModCapsLock;
using native::ModControl;
using native::ModShift;
using native::ModSuper;

}  // namespace tessel::panel
