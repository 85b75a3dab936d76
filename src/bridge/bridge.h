// The factory object the host holds, and the inner functions of the three module exports.
#pragma once

#include "vst3/abi.h"

namespace tessel::bridge {

// ModuleEntry's work (exports.cc states the threads): true unless start-up registration failed.
bool moduleEntry(void* sharedLibraryHandle);
// ModuleExit's: always true; releases nothing.
bool moduleExit();
// GetPluginFactory's: the current factory with one more reference, or a new one with count 1; null
// when start-up failed or no memory could be had.
vst3::IPluginFactory* getPluginFactory();

}  // namespace tessel::bridge
