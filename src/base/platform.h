// The one kind of host window the module embeds into, by the name hosts and the layers use for it.
#pragma once

#include <string_view>

namespace tessel {

// The platform type of an X11 parent: the parent handle is the X11 window id, passed as an
// unsigned pointer-sized integer. The view's ABI, the editor interfaces and the native window
// layer all compare against this one text (its data() is zero-terminated).
inline constexpr std::string_view PlatformX11 = "X11EmbedWindowID";

}  // namespace tessel
