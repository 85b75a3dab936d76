// The module's start-up: registers the Quillon product while the library is being loaded.
#include "framework/plugin.h"
#include "quillon/product.h"

namespace {

// Runs inside dlopen, before the host can reach any export. MustRegister never throws (an
// exception escaping here would terminate the host); on failure the exports refuse to load.
__attribute__((constructor)) void registerQuillon() {
  tessel::plugin::MustRegister([] { return quillon::NewProduct(); });
}

}  // namespace
