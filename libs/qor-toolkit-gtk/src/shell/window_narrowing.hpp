#pragma once

// A window asked for a width below the least width it has now. Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// GTK holds such a request at the window's least width, though the window often needs less once
// its content is laid out at the width it got (a toolbar that sheds items, panes that stack): the
// width asked for is kept and asked again each time the least width falls below the width the
// window holds, until the window takes it or another width is asked for.
void follow_narrowing_requests(GtkWindow* window);

}  // namespace qor_toolkit_gtk
