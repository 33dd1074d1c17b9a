#pragma once

// Copying text to the system clipboard through an outside program.

#include <string_view>

namespace qor_platform_linux {

// Hands `text` to `wl-copy` or `xclip` (Wayland first when WAYLAND_DISPLAY is present) and
// returns true when one of them took it and exited successfully. Blocks until it has exited.
bool copy_text_to_clipboard(std::string_view text);

}  // namespace qor_platform_linux
