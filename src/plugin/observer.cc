// Reporting host calls to a processor's HostCallObserver.
#include "plugin/observer.h"

namespace tessel::plugin {

void observeHostCall(HostCallObserver* observer, std::string_view method, int64_t i0, int64_t i1,
                     int64_t i2, double f) {
  if (!observer) return;
  HostCall call;
  call.Method = method;
  call.Int = {i0, i1, i2};
  call.Float = f;
  observer->ObserveHostCall(call);
}

}  // namespace tessel::plugin
