// Host-side editor objects for tests: the host library's plug frame and run loop, under the test
// host's names.
#pragma once

// The relative path keeps this header usable by test targets that link no host library: both
// objects are header-only.
#include "../../tools/vst3host/frame.h"
#include "host_objects.h"

namespace testhost {

using vst3host::PlugFrame;
using vst3host::RunLoop;

}  // namespace testhost
