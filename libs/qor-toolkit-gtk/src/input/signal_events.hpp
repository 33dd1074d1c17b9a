#pragma once

// GTK signals turned into tree events: each connection sends its node the event of its row of
// the signal-to-event tables through emit_event, under the panic guard, and owns only a copy of
// the node id. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor_core/tree_event.hpp"

namespace qor_toolkit_gtk {

// Controls.
// "clicked": kind 0.
void connect_button_events(GtkButton* button, std::uint64_t node);
// "changed": kind 1 with the whole text; "activate": kind 2.
void connect_entry_events(GtkEntry* entry, std::uint64_t node);
// "notify::active": kind 3 with the active flag.
void connect_switch_events(GtkSwitch* toggle, std::uint64_t node);
// Shows `on` on the switch for the bound value's own change: its "notify::active" sends no
// event, so the value is not written back as if the user had toggled it.
void set_switch_active_quietly(GtkSwitch* toggle, bool on);
// Shows `text` in the entry for the bound value's own change: GTK reports a replaced text as
// two changes (emptied, then filled), and neither is the user's edit.
void set_entry_text_quietly(GtkEntry* entry, const char* text);
// "value-changed": kind 4; a released key or click: kind 5 with the current value.
void connect_scale_events(GtkScale* scale, std::uint64_t node);
// "notify::position": kind 4 with the position.
void connect_paned_events(GtkPaned* paned, std::uint64_t node);
// A focus controller's "enter" and "leave": kind 11 true and false.
void connect_focus_events(GtkWidget* widget, std::uint64_t node);
// A text area's Return or keypad Enter without Shift: kind 2, and the key is consumed. Answers
// the key controller it added.
GtkEventController* connect_text_area_submit(GtkWidget* text_view, std::uint64_t node);

// Canvas gestures.
// Zoom "begin", "scale-changed" and "end": kind 17 in phases 0, 1 and 2.
void connect_zoom_events(GtkWidget* widget, std::uint64_t node);
// Scroll "scroll-begin", "scroll" and "scroll-end": kind 18 in phases 0, 1 and 2. A
// horizontal-only controller runs in the capture phase and lets a step whose vertical part is at
// least its horizontal part go on unreported, so that it reaches the enclosing scrolled window.
void connect_scroll_events(GtkWidget* widget, std::uint64_t node, bool horizontal_only = false);
// A released click: kind 12 at the point.
void connect_tap_events(GtkWidget* widget, std::uint64_t node);

// Pointer and drag controllers.
// Motion "enter", "motion" and "leave": kind 19 in phases 0, 1 and 2; "leave" repeats the last
// position.
void connect_pointer_events(GtkWidget* widget, std::uint64_t node);
// Drag "drag-begin", "drag-update" and "drag-end": kind 16 in phases 0, 1 and 2.
void connect_drag_events(GtkWidget* widget, std::uint64_t node);

// The application's "shutdown": kind 40 (WillTerminate) to the root.
void connect_application_events(GApplication* application);

// Pure parts of the tables.
// Kind 18 for one scroll step: deltas reversed, times 40 for wheel units.
qor_core::TreeEvent::Panned scroll_step(double dx, double dy, GdkScrollUnit unit);
// Whether a horizontal-only controller leaves this step to its ancestors: |dy| >= |dx|.
bool leaves_vertical_scroll(double dx, double dy);
// Return or keypad Enter without Shift.
bool is_submit_key(guint keyval, GdkModifierType state);
// The page index of a page container's child name "p<N>" (N >= 1, optional "+"): N − 1.
std::optional<std::uint64_t> page_index_of_child_name(std::string_view name);
// The row key a tree row's string item holds in decimal (optional "+").
std::optional<std::uint64_t> tree_row_key(std::string_view text);

// Window activity and state.
// Stores whether any of the application's windows is active; on a change the root gets kind 40
// with DidBecomeActive or WillResignActive.
void check_application_activity(GtkApplication* application);
// Computes the window's state byte (Minimized 1 when latched or minimized, Fullscreen 3,
// Maximized 2, else Normal 0) for a window the backend registered. When it changed, or when
// forced, logs "gtk: window state now|settled at N" at DEBUG and sends kind 43 to its node.
void report_window_state(GtkWindow* window, bool force);

}  // namespace qor_toolkit_gtk
