#pragma once

// When list item rows tell assistive tools their names. Main thread.

#include <gtk/gtk.h>

#include <string_view>

#include "qor/function.hpp"

namespace qor_toolkit_gtk {

// While one lives on this thread, the list item rows whose options change keep their new names
// back, and each announces its name once, whole, as the last one ends. A row bound to another
// item takes its options one by one: announced at each, the name would first mix the new title
// with the old subtitle, and a screen reader may read that one.
class ListItemNamesHeld {
 public:
  ListItemNamesHeld();
  ~ListItemNamesHeld();
  ListItemNamesHeld(const ListItemNamesHeld&) = delete;
  ListItemNamesHeld& operator=(const ListItemNamesHeld&) = delete;
};

// Told each accessible name a list item row gives a widget (its box, or the list's row around
// it), as it gives it; none: nobody is told. For tests.
using ListItemNameObserver = qor::SharedFn<void(GtkWidget* widget, std::string_view name)>;
void observe_list_item_names(ListItemNameObserver observer);

}  // namespace qor_toolkit_gtk
