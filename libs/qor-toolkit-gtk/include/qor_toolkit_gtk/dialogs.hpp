#pragma once

// Registered dialogs seen from outside the backend: a window root of the tree opened as a dialog
// over a parent window, and the preferences window the settings panel fills. Main thread.

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <string_view>

namespace qor_toolkit_gtk {

// Registers a dialog for the window root `node` over the window `parent` (kept weakly), titled
// `title`, with a content size of `width` by `height`. Answers its content container: a new
// GtkFixed, which the registration holds until the dialog closes. Nothing is shown until the
// dialog's frame is built (the first child attached, or the preferences window handed out).
GtkWidget* register_dialog(std::uint64_t node, std::string_view title, GtkWidget* parent,
                           double width, double height);

// The preferences window of the dialog registered for `node`, made on the first call: an
// AdwPreferencesWindow titled with the dialog's title, modal over the dialog's parent, and shown
// at the next idle moment; its closing reports like any registered dialog's. Later calls answer
// the same window. Null when no dialog is registered for `node` (or it closed already), or when
// the dialog already has a plain frame. The window belongs to GTK; callers fill it and keep no
// reference beyond its life.
AdwPreferencesWindow* configure_preferences_dialog(std::uint64_t node);

}  // namespace qor_toolkit_gtk
