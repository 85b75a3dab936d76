// FreeType and libpng, opened when the panel kit first needs them.
#pragma once

#include <string>

namespace tessel::panel::detail {

// The kit calls FreeType and libpng by their own function names; the definitions in
// libraries.cc forward each call to the library that dlopen finds the first time a font is
// prepared or a picture decoded. So a host that loads the module and never opens an editor loads
// neither library (nor the compression libraries FreeType brings), and the module's NEEDED
// entries name neither.
//
// Why FreeType could not be opened ("" while it could, or before it was first asked for). When it
// cannot, FT_Init_FreeType fails; when libpng cannot, png_create_read_struct gives null.
std::string FreetypeLoadError();

}  // namespace tessel::panel::detail
