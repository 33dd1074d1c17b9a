#pragma once

// Window controls: the desktop's decoration layout filtered down to the buttons a window allows,
// applied to its header bar and window controls, and the window changes that affect them.
// Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qor_toolkit_gtk {

inline constexpr std::string_view kDefaultDecorationLayout = "menu:minimize,maximize,close";

// Which buttons a window allows.
struct AllowedButtons {
  bool closable = true;
  bool minimizable = true;
  bool maximizable = true;
};

// One side ("a,b,c") without the names the window does not allow; names compared byte for byte.
std::string filter_layout_side(std::string_view side, AllowedButtons allowed);
// Every ':'-separated side filtered, joined again with ':'.
std::string parse_decoration_layout(std::string_view layout, AllowedButtons allowed);

// Applies the filtered layout to the window's header bar and controls; false when the shell did
// not build the window.
bool window_controls_layout(GtkWindow* window, std::string_view layout);
// The desktop's "gtk-decoration-layout" (or the default) through window_controls_layout.
void decoration_layout_setting(GtkWindow* window);

// One window change of the shell's window setup.
struct WindowChange {
  std::uint8_t kind = 0;  // 2 default size, 3 size request, 7 resizable, 8 minimizable,
                          // 9 maximizable, 10 deletable, 11 visible
  std::optional<std::pair<double, double>> size;
  bool flag = false;
};
void setup_window(GtkWindow* window, const WindowChange& change);

}  // namespace qor_toolkit_gtk
