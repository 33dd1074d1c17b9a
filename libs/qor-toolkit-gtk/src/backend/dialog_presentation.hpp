#pragma once

// What the registered dialogs tell about a widget: whether it is a dialog's content and, when it
// is, when that dialog was first presented. Captures read the dialog records only through here.
// Main thread.

#include <gtk/gtk.h>

#include <chrono>
#include <optional>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

using DialogClock = std::chrono::steady_clock;

// A registered dialog as a capture sees it.
struct DialogPresentation {
  std::optional<DialogClock::time_point> presented_at;  // none: not presented yet
  qor_core::GRef<GtkWidget> dialog;                     // its own window; none until built
};

// The dialog whose content `widget` is; none when it is no registered dialog's content.
std::optional<DialogPresentation> dialog_presentation_of(GtkWidget* widget);

// A dialog younger than this still animates in: a capture of it waits.
inline constexpr std::chrono::milliseconds kDialogSettleTime{400};

// Whether a capture of the dialog must wait (answer pending without arming anything): it has not
// been presented, or was presented less than kDialogSettleTime before `now`. Once it may go on,
// the capture waits further for the dialog's own window to be mapped and then painted once.
bool dialog_capture_waits(const DialogPresentation& dialog, DialogClock::time_point now);

}  // namespace qor_toolkit_gtk
