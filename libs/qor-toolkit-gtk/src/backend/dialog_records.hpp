#pragma once

// The registered dialogs: window roots of the tree shown as a QorDialog (or a preferences window)
// over a parent window. Their frame is built once, their first presentation comes at the next
// idle moment, their size follows their content, and their closing reports to the tree. Main
// thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/dialog_presentation.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/dialogs.hpp"

namespace qor_toolkit_gtk {

struct DialogRecord {
  std::uint64_t node = 0;
  qor_core::GRef<GtkWidget> content;  // the dialog node's widget; the tree knows the dialog by it
  qor_core::GRef<GtkWidget> dialog;   // a QorDialog or an AdwPreferencesWindow; none until built
  qor_core::GWeak<GtkWidget> parent;  // the window the dialog goes over
  std::string title;
  bool preferences = false;
  double width = 0;  // of the content
  double height = 0;
  bool presented = false;
  bool closed = false;
  std::optional<DialogClock::time_point> presented_at;  // of the first presentation
};

using SharedDialogRecord = std::shared_ptr<DialogRecord>;

// Appends the record to this thread's list and answers it.
SharedDialogRecord add_dialog_record(DialogRecord record);
// The record whose content is `content`, or none.
SharedDialogRecord dialog_record_of(GtkWidget* content);
SharedDialogRecord dialog_record_for_node(std::uint64_t node);
// Removes every record whose content is `content`; the removed records are released after the
// list is given back.
void drop_dialog_records(GtkWidget* content);
// The first descendant of `widget` whose CSS name is "sheet", depth-first, or null.
GtkWidget* find_sheet_widget(GtkWidget* widget);
// How many records the list holds.
std::size_t dialog_record_count();

// Builds the record's QorDialog once: a toolbar view with a header bar above a fill cell that
// holds the content and reports its size to the node, the "closed" handler, and the first
// presentation at the next idle moment. Nothing when the record has a frame already.
void build_dialog_chrome(const SharedDialogRecord& record);

// Sizes a presented, open dialog from its content: at least 640 wide, and the content height
// plus the header bar's natural height (47 when it measures 0 or less, 0 without a header bar).
void dialog_content_size(const DialogRecord& record);

// A header bar's contribution to a dialog's height, from its measured natural height.
int dialog_header_height(std::optional<int> measured) noexcept;

// The tree's present operation for a registered dialog: shown again once it has been presented;
// its first presentation stays the scheduled one. False when no record holds `content`.
bool present_registered_dialog(GtkWidget* content);
// The tree's close operation for a registered dialog: a shown dialog closes and its "closed"
// handler reports; one never shown is dropped at once and reports kind 41 at the next idle
// moment. False when no record holds `content`.
bool close_registered_dialog(GtkWidget* content);
// The content's unmount: its dialog goes without reports. False when no record holds it.
bool forget_registered_dialog(GtkWidget* content);
// The content's size from the tree. False when no record holds `content`.
bool resize_registered_dialog(GtkWidget* content, double width, double height);
// The dialog's title, now when it is built and when it is built later. False when no record
// holds `content`.
bool retitle_registered_dialog(GtkWidget* content, std::string_view title);

}  // namespace qor_toolkit_gtk
