// Our definition of the VST3 binary interface on Linux x86-64: every record, id and method table.
#pragma once

#include "vst3/abi_base.h"        // scalar types, result codes, ids, FUnknown, the factory
#include "vst3/abi_component.h"   // component, audio processor, processing records, host lists
#include "vst3/abi_controller.h"  // edit controller, unit info, MIDI mapping, component handler
#include "vst3/abi_view.h"        // plug view, scale support, plug frame, run loop, timer
