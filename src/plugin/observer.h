// Reporting host calls to a processor's HostCallObserver (the capability itself, HostCall and
// HostCallObserver, is declared with the other processor capabilities in framework/processor.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/processor.h"

namespace tessel::plugin {

// Reports one host call to observer when there is one; Method must be a static text. Builds the
// record on the stack: never allocates, so it is also used on the audio thread.
void observeHostCall(HostCallObserver* observer, std::string_view method, int64_t i0 = 0,
                     int64_t i1 = 0, int64_t i2 = 0, double f = 0);

}  // namespace tessel::plugin
