// The widget callbacks' short accessors: neutral answers for missing entries, and the side effects
// the item records and handlers ask for.
#include <gtest/gtest.h>

#include <vector>

#include "backend/registry_accessors.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/props.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::registry_accessors_gui_test {
namespace {

using qor_core::GRef;

// Exercises lookup tables keyed by widget or by number: each test registers an entry, reads it
// back, then replaces or forgets it, and checks the answer for an absent one. The tables are free
// functions over shared state, so entries outlast the call that made them. This helper turns a new
// widget's floating reference into an owned one and adopts it without adding another, which keeps
// the key alive for the test.
GRef<GObject> sunk(GtkWidget* widget) {
  return GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(widget)));
}

TEST(RegistryAccessors, ItemRecordsCallTheUnbindOfTagOneOnly) {
  std::vector<std::uint64_t> unbound;
  const auto unbind =
      qor::share_fn<void(std::uint64_t)>([&](std::uint64_t value) { unbound.push_back(value); });
  const GRef<GObject> a = sunk(gtk_label_new(""));
  const GRef<GObject> b = sunk(gtk_label_new(""));
  // Both records share one callback and differ in tag and value: forgetting tag 1 calls it with
  // 41, forgetting tag 0 drops the record without a call, so 42 never shows up.
  register_item_record(GTK_WIDGET(a.get()), ItemRecord{1, 41, unbind});
  register_item_record(GTK_WIDGET(b.get()), ItemRecord{0, 42, unbind});
  forget_item_record(GTK_WIDGET(a.get()));
  forget_item_record(GTK_WIDGET(b.get()));
  forget_item_record(GTK_WIDGET(a.get()));  // gone already: nothing
  EXPECT_EQ(unbound, (std::vector<std::uint64_t>{41}));
  EXPECT_EQ(accessor_entry_count(), 0u);
}

TEST(RegistryAccessors, ScrollRequestsPaneSlotsCellsAndDragPayloads) {
  const GRef<GObject> scrolled = sunk(gtk_scrolled_window_new());
  GtkWidget* window = GTK_WIDGET(scrolled.get());
  // A request counts as superseded unless its number is the one stored: with 3 stored, 3 is
  // current and 2 is not, and once cleared even 3 is superseded.
  EXPECT_TRUE(scroll_request_superseded(window, 1)) << "no request at all";
  set_scroll_request(window, 3);
  EXPECT_FALSE(scroll_request_superseded(window, 3));
  EXPECT_TRUE(scroll_request_superseded(window, 2));
  clear_scroll_request(window);
  EXPECT_TRUE(scroll_request_superseded(window, 3));

  GtkBackend backend;
  const GRef<GObject> pane = backend.create_node_widgets(
      "qor.split_pane", qor_core::SplitPaneProps{qor_core::PaneRole::Second}, 5);
  const GRef<GObject> label = sunk(gtk_label_new(""));
  EXPECT_EQ(pane_slot_of(GTK_WIDGET(pane.get())), 1);
  // 255 is the answer for a widget that is no pane; the second pane's slot is 1.
  EXPECT_EQ(pane_slot_of(GTK_WIDGET(label.get())), 255);

  EXPECT_EQ(nav_cell_of(GTK_WIDGET(label.get())), std::nullopt);
  register_nav_cell(GTK_WIDGET(label.get()), GTK_WIDGET(scrolled.get()));
  EXPECT_EQ(nav_cell_of(GTK_WIDGET(label.get())), scrolled);

  EXPECT_FALSE(drag_payload_of(7));
  register_drag_source(7, DragPayload{});
  EXPECT_FALSE(drag_payload_of(7)) << "a source without a provider";
  // Registering number 7 again replaces the empty entry, with no need to forget it first.
  register_drag_source(7, qor::share_fn<GdkContentProvider*()>([] {
                         return gdk_content_provider_new_typed(G_TYPE_UINT64, std::uint64_t{1});
                       }));
  const DragPayload payload = drag_payload_of(7);
  ASSERT_TRUE(payload);
  // Each call makes a new provider and hands over its reference; adopting it here releases it.
  EXPECT_TRUE(qor_core::GRef<GdkContentProvider>::adopt((*payload)()));
  forget_drag_source(7);
  EXPECT_FALSE(drag_payload_of(7));
}

// Registering over an existing entry returns the old record, and the first registration returns
// nothing, so a caller can tell the two apart.
TEST(RegistryAccessors, PickerAndTextAreaRecordsAnswerTheRecordTheyReplace) {
  const GRef<GObject> picker = sunk(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  GtkWidget* box = GTK_WIDGET(picker.get());
  PickerRecord first;
  first.node = 3;
  EXPECT_FALSE(register_picker(box, first));
  PickerRecord second;
  second.node = 4;
  const std::optional<PickerRecord> replaced = register_picker(box, second);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->node, 3u);
  EXPECT_EQ(picker_registry().lookup(box)->node, 4u);

  const auto view = GRef<GtkWidget>::retain(gtk_text_view_new());
  GtkWidget* area = view.get();
  TextAreaRecord lines;
  lines.view = view;
  lines.min_lines = 2;
  EXPECT_FALSE(register_text_area(area, lines));
  // Changing `lines` does not touch the stored record: the registry holds a copy, so the replaced
  // one still says 2.
  lines.min_lines = 5;
  const std::optional<TextAreaRecord> previous = register_text_area(area, lines);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->min_lines, 2u);
  EXPECT_EQ(text_area_registry().lookup(area)->min_lines, 5u);
}

}  // namespace
}  // namespace qor_toolkit_gtk::registry_accessors_gui_test
