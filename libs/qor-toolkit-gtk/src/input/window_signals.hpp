#pragma once

// Signals of application windows: close requests, activation and the application's active state,
// window state reports with their settle, the main window's Escape key over presented dialogs and
// its Undo and Redo keys, and the application hold that decides what closing the main window
// means. The shell connects these to the windows it builds. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace qor_toolkit_gtk {

// The application hold (the tray keeps the application running without windows), recorded by
// whoever holds or releases the application.
void record_application_hold(bool held);
bool application_is_held();

// The main window: "close-request" sends kind 41 to the root while the application is held and
// quits it otherwise, and always keeps GTK from closing the window itself; "notify::is-active"
// posts a re-read of the application's active state.
void connect_main_window_signals(GtkWindow* window, GtkApplication* application);

// Another window of the application: "close-request" sends kind 41 to its node and keeps the
// window; "notify::is-active" records it as the focused window when active, sends kind 42 with
// its activity to its node and posts the re-read of the application's active state.
void connect_window_signals(GtkWindow* window, std::uint64_t node, GtkApplication* application);

// Posts the re-read of the application's active state (kind 40 with DidBecomeActive or
// WillResignActive to the root when it changed) at idle priority.
void post_activity_check(GtkApplication* application);

// Every application window: maximize, fullscreen and activation changes, and later the toplevel
// surface's own state, are reported through report_window_state.
void connect_window_state_reports(GtkWindow* window);

// Reports the window's state now, and once more after 1000 ms as settled (forced), unless the
// window is gone by then.
void report_and_settle_window_state(GtkWindow* window);

// Dialogs presented over the main window, newest last. The seam of the dialog code: it registers
// a dialog when presenting it and drops it when it closed.
void register_presented_dialog(GtkWidget* dialog, std::uint64_t node);
void drop_presented_dialog(GtkWidget* dialog);
// The node of the newest registered dialog that is still alive.
std::optional<std::uint64_t> topmost_presented_dialog();

// The main window's key controller, capture phase: Escape while a dialog is presented sends kind
// 22 to the topmost dialog's node and consumes the key; Primary+Z and Primary+Shift+Z run the
// installed history's Undo and Redo when no menu item binds them (undo_key_pressed).
void connect_main_window_keys(GtkWindow* window);
bool main_window_key_pressed(guint keyval);
// Primary+Z (undo) or Primary+Shift+Z (redo) with a command to run for it
// (qor_core::undo_key_command): sends the command's activation to the root and consumes the key.
// Any other key, or one no command takes, goes on to the focused widget.
bool undo_key_pressed(guint keyval, GdkModifierType state);

}  // namespace qor_toolkit_gtk
