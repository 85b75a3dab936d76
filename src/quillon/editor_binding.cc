// The binding interface's out-of-line destructor, which anchors its type information.
#include "quillon/editor_binding.h"

namespace quillon {

ditherBinding::~ditherBinding() = default;

}  // namespace quillon
