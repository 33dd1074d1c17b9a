#pragma once

// Short accessors that widget callbacks use to reach their per-thread records: each borrows one
// registry for one look-up, insertion or removal and releases it before anything else runs
// (callbacks it answers run after the borrow). Main thread; after the thread's state is gone
// every accessor panics.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "widgets/text_area_sizing.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {

// The signal handler connected while a list item was bound, on `object`.
void remember_item_handler(GtkListItem* item, GObject* object, gulong handler);
// Removes the item's entry and disconnects its handler; nothing when there is none.
void forget_item_handler(GtkListItem* item);

// A tagged record of a list item widget, with the list's unbind callback when it has one.
struct ItemRecord {
  std::uint8_t tag = 0;
  std::uint64_t value = 0;
  qor::SharedFn<void(std::uint64_t)> unbind;
};
void register_item_record(GtkWidget* item, ItemRecord record);
// Removes the entry; an entry of tag 1 with an unbind callback has it called with its value.
void forget_item_record(GtkWidget* item);

// The current scroll request of a scrolled window.
void set_scroll_request(GtkWidget* scrolled, std::uint64_t request);
void clear_scroll_request(GtkWidget* scrolled);
// True when the window has no current request or another one: the request's retries stop.
bool scroll_request_superseded(GtkWidget* scrolled, std::uint64_t request);

// The split pane slot of a child widget (0 or 1), or 255 when it has none.
std::uint8_t pane_slot_of(GtkWidget* widget);

// The page cell that holds a navigation child.
void register_nav_cell(GtkWidget* child, GtkWidget* cell);
// A new reference to the widget's page cell, or none.
std::optional<qor_core::GRef<GObject>> nav_cell_of(GtkWidget* widget);

// A drag source's payload provider, under the source's id.
using DragPayload = qor::SharedFn<GdkContentProvider*()>;
void register_drag_source(std::uint64_t id, DragPayload payload);
void forget_drag_source(std::uint64_t id);
// The source's provider (shared), or none without such a source or provider.
DragPayload drag_payload_of(std::uint64_t id);

// Stores a picker's record under its widget and answers the record it replaced, if any.
std::optional<PickerRecord> register_picker(GtkWidget* picker, PickerRecord record);
// Stores a text area's record under its widget and answers the record it replaced, if any.
std::optional<TextAreaRecord> register_text_area(GtkWidget* text_area, TextAreaRecord record);

// Entries in the accessors' registries, for checks that nothing is left behind.
std::size_t accessor_entry_count();

}  // namespace qor_toolkit_gtk
