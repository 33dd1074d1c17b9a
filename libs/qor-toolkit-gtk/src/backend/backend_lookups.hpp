#pragma once

// Small look-ups other backend code calls: the theme icon of a built-in symbol and the backend's
// record of a widget's window. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qor_toolkit_gtk {

struct BackendWindowRecord;

// The first of the symbol's candidate icon names that the default display's icon theme has.
// None for symbols 48 and 49 and codes above 52, when no candidate is in the theme, and without
// a display.
std::optional<std::string_view> symbol_icon_name(std::uint8_t symbol);

struct WindowOfWidget {
  GtkWindow* window = nullptr;
  std::shared_ptr<BackendWindowRecord> record;
};

// The widget's root when it is a window the backend registered, with its record.
std::optional<WindowOfWidget> window_of_widget(GtkWidget* widget);

}  // namespace qor_toolkit_gtk
