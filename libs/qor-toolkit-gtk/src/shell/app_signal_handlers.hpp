#pragma once

// The main window's application-level signals: closing it (quit, or a close request while the
// application is held) and its activity, which drives DidBecomeActive and WillResignActive.
// Main thread.

#include <gtk/gtk.h>

namespace qor_toolkit_gtk {

// "close-request": held → kind 41 to the window root, else the application quits; the window
// closes either way.
void connect_main_window_signals(GtkWindow* window, GApplication* application);

// "notify::is-active": the application's activity is checked again at idle priority 200.
void connect_main_window_activity(GtkWindow* window, GApplication* application);

}  // namespace qor_toolkit_gtk
