#pragma once
// The pointer cursor of a node's widget. Main thread.

#include <gtk/gtk.h>

#include <string_view>

#include "qor_core/cursor.hpp"

namespace qor_toolkit_gtk {

// The GDK name of a named cursor; "default" for Default and for a value outside the list.
std::string_view cursor_name(qor_core::CursorName name) noexcept;

// Default clears the widget's own cursor; any other cursor is set with "default" as its
// fallback, and one the display does not know clears it too.
void apply_cursor(GtkWidget* widget, const qor_core::Cursor& cursor);

}  // namespace qor_toolkit_gtk
