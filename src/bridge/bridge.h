// The factory object the host holds, and the inner functions of the three module exports.
#pragma once

#include "vst3/abi.h"

namespace tessel::bridge {

// [any thread, after load] True unless the module's start-up registration failed.
bool moduleEntry(void* sharedLibraryHandle);
// [any thread] Always true; releases nothing.
bool moduleExit();
// [UI thread] The current factory with one more reference, or a new one with count 1; null when
// start-up failed or no memory could be had.
vst3::IPluginFactory* getPluginFactory();

}  // namespace tessel::bridge
