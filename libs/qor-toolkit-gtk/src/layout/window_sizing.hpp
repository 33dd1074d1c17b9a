#pragma once

// Widgets sized from the main window: the pass that runs after the main window reports a size.

namespace qor_toolkit_gtk {

// Visits the window-sized list in order. A widget in the window-sized set takes the lower half
// of the window (y = height − floor(height / 2)), any other the whole window; each is moved
// there when its parent is a GtkFixed, gets that size as its size request, and its node gets
// one size event (kind 21) with the width and that height.
void window_size_pass(double width, double height);

}  // namespace qor_toolkit_gtk
