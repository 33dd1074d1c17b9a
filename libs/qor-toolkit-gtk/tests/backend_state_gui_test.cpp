// The backend's per-thread records: creation, the event sink, unmount and the window-size pass.
#include "backend/backend_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "input/input_records.hpp"
#include "layout/layout_records.hpp"
#include "layout/window_sizing.hpp"
#include "lists/list_records.hpp"
#include "menus/menu_records.hpp"
#include "motion/motion_records.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::backend_state_gui_test {
namespace {

using qor_core::GRef;
using qor_core::GWeak;
using qor_core::TreeEvent;

using Delivered = std::vector<std::pair<std::uint64_t, TreeEvent>>;

// The closure holds its own shared pointer to the list. The list therefore outlives the sink, and
// its use count shows whether the sink still exists.
EventSink recording_sink(std::shared_ptr<Delivered> into) {
  return qor::share_fn<void(std::uint64_t, TreeEvent)>(
      [into](std::uint64_t node, TreeEvent event) { into->emplace_back(node, std::move(event)); });
}

// A GtkFixed can be both a parent and a child, so the tests build all their plain widgets from
// this one type.
GRef<GObject> new_widget() { return GRef<GObject>::retain(G_OBJECT(gtk_fixed_new())); }

GtkWidget* as_widget(const GRef<GObject>& ref) { return GTK_WIDGET(ref.get()); }

TEST(BackendState, FirstEmitBuildsTheRecordAndDropsTheEvent) {
  // This holds only while nothing on this thread has touched the backend, so the test needs fresh
  // thread state when it starts.
  ASSERT_EQ(backend_state_if_live(), nullptr);
  emit_event(3, TreeEvent::Clicked{});
  ASSERT_NE(backend_state_if_live(), nullptr);
  EXPECT_TRUE(qor_contract::live_table_names().empty())
      << "the backend's own record holds no widget records";
  // The record exists now but its sink is still empty, which is why the click above had nowhere to
  // go.
  EXPECT_FALSE(*backend_state().event_sink.borrow());
}

TEST(BackendState, SecondSinkReplacesTheFirst) {
  GtkBackend backend;
  auto first = std::make_shared<Delivered>();
  auto second = std::make_shared<Delivered>();
  backend.set_event_sink(recording_sink(first));
  backend.set_event_sink(recording_sink(second));
  emit_event(7, TreeEvent::Toggled{true});
  EXPECT_TRUE(first->empty());
  EXPECT_EQ(*second, (Delivered{{7, TreeEvent::Toggled{true}}}));
  // One owner left means the closure's copy of the pointer is gone, and with it the first sink.
  EXPECT_EQ(first.use_count(), 1) << "the replaced sink is released";
}

// The first sink installs another one from inside its own call. Event 1 enters the first sink,
// which installs the second and emits event 9; that reaches the second sink while the first is
// still running. The running closure must stay alive until it has written to finished, and must be
// released after that.
TEST(BackendState, SinkReplacedDuringItsCallFinishesThenGoes) {
  auto later = std::make_shared<Delivered>();
  auto finished = std::make_shared<bool>(false);
  std::weak_ptr<bool> first_alive = finished;
  GtkBackend().set_event_sink(
      qor::share_fn<void(std::uint64_t, TreeEvent)>([later, finished](std::uint64_t, TreeEvent) {
        GtkBackend().set_event_sink(recording_sink(later));
        emit_event(9, TreeEvent::Submitted{});
        *finished = true;
      }));
  // Dropping the test's own reference leaves the closure as the sole owner of the flag, so the
  // weak pointer expires exactly when the closure is destroyed.
  finished.reset();
  emit_event(1, TreeEvent::Clicked{});
  EXPECT_TRUE(first_alive.expired());
  // Only event 9 is here: event 1 went to the sink that was installed when it was emitted.
  EXPECT_EQ(*later, (Delivered{{9, TreeEvent::Submitted{}}}));
}

TEST(BackendState, InstallingWhileTheSinkIsBorrowedPanics) {
  // The borrow lasts as long as this variable, to the end of the test, so set_event_sink cannot
  // get the exclusive access it needs to replace the sink.
  auto held = backend_state().event_sink.borrow();
  try {
    GtkBackend().set_event_sink(nullptr);
    // FAIL returns from the test at once, so it is reached only when the call above did not throw.
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(), "already borrowed");
  }
}

TEST(BackendState, AccessAfterTeardownIsRefusedAndNothingIsRebuilt) {
  // The record is built first so that the teardown has something to destroy.
  backend_state();
  qor::teardown_thread_state();
  EXPECT_EQ(backend_state_if_live(), nullptr);
  try {
    emit_event(1, TreeEvent::Clicked{});
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(),
                 "cannot access a Thread Local Storage value during or after destruction");
  }
  // The refused emit must not have created a new record on its way to the panic.
  EXPECT_EQ(backend_state_if_live(), nullptr);
  // Without this the thread would go on refusing access, and later tests in the same process would
  // panic too.
  qor::reset_thread_state_for_tests();
}

// One widget gets an entry in many per-widget tables, then a single unmount_node call has to empty
// them all, take the widget out of its parent and detach its popover. A new table keyed by widget
// needs an insert and a check here as well.
TEST(BackendState, UnmountClearsEveryRecordAndTakesTheCssProviderOffTheDisplay) {
  GtkBackend backend;
  GRef<GObject> parent = new_widget();
  GRef<GObject> widget = new_widget();
  gtk_fixed_put(GTK_FIXED(parent.get()), as_widget(widget), 0, 0);
  GtkWidget* w = as_widget(widget);
  apply_css(w, qor_core::Rgba{1, 0, 0, 1}, false, 4);
  // A weak reference, so the test does not itself keep the provider alive. The last check can then
  // tell whether the record and the display have both let go.
  const qor_core::GWeak<GtkCssProvider> provider(leaf_records().css_providers.lookup(w)->get());
  layout_records().window_sized_set.insert(w, qor_contract::Marker{});
  list_records().row_positions.insert(w, 4u);
  leaf_records().button_colors.insert(w, qor_core::Rgba{});
  input_records().gesture_marks.insert(w, 1);
  leaf_records().widget_texts.insert(w, "text");
  leaf_records().widget_classes.insert(w, {"a"});
  motion_records().child_positions.insert(w, Point32{1, 2});
  // The test keeps its own reference so that the popover can still be inspected after the unmount
  // has detached it.
  const auto popover = qor_core::GRef<GtkWidget>::retain(gtk_popover_new());
  // A popover attached with gtk_widget_set_parent has to be unparented by hand before its parent
  // is finalized; the unmount does that here.
  gtk_widget_set_parent(popover.get(), w);
  menu_records().context_popovers.insert(w, popover);

  backend.unmount_node(widget);

  EXPECT_FALSE(leaf_records().css_providers.contains(w));
  EXPECT_FALSE(layout_records().window_sized_set.contains(w));
  EXPECT_FALSE(list_records().row_positions.contains(w));
  EXPECT_FALSE(leaf_records().button_colors.contains(w));
  EXPECT_FALSE(input_records().gesture_marks.contains(w));
  EXPECT_FALSE(leaf_records().widget_texts.contains(w));
  EXPECT_FALSE(leaf_records().widget_classes.contains(w));
  EXPECT_FALSE(motion_records().child_positions.contains(w));
  EXPECT_FALSE(menu_records().context_popovers.contains(w));
  EXPECT_EQ(gtk_widget_get_parent(as_widget(popover)), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(w), nullptr);
  EXPECT_FALSE(provider.lock()) << "the display still holds the provider";
}

TEST(BackendState, AFinalizedWidgetTakesItsCssProviderAndEntriesAlong) {
  GRef<GObject> widget = new_widget();
  apply_css(as_widget(widget), std::nullopt, true, 2);
  input_records().gesture_marks.insert(widget.get(), 5);
  const qor_core::GWeak<GtkCssProvider> provider(
      leaf_records().css_providers.lookup(as_widget(widget))->get());
  // No unmount happens in this test. Dropping the last reference finalizes the widget, and that
  // alone must clear its entries and release the provider.
  widget.reset();
  EXPECT_FALSE(provider.lock());
  // The size is checked rather than the key, since the widget's address no longer refers to a live
  // object.
  EXPECT_EQ(input_records().gesture_marks.size(), 0u);
}

// Each test starts with a recording sink installed and two children at (5, 5) in one GtkFixed.
// That start is neither the origin nor a half-window position, so a child that was moved can be
// told from one that was left alone.
class WindowSizePass : public testing::Test {
 protected:
  void SetUp() override {
    GtkBackend().set_event_sink(recording_sink(events_));
    gtk_fixed_put(GTK_FIXED(fixed_.get()), as_widget(lower_), 5, 5);
    gtk_fixed_put(GTK_FIXED(fixed_.get()), as_widget(whole_), 5, 5);
  }

  // Read from the child's transform: gtk_fixed_get_child_position answers (0, 0) on GTK 4.8.
  std::pair<double, double> position_of(const GRef<GObject>& child) {
    float x = -1, y = -1;
    GskTransform* transform =
        gtk_fixed_get_child_transform(GTK_FIXED(fixed_.get()), as_widget(child));
    // GTK uses a null transform for the identity, which means the child sits at the origin.
    if (transform == nullptr) return {0, 0};
    // This call accepts only a pure translation, which is what placing a child in a GtkFixed
    // produces.
    gsk_transform_to_translate(transform, &x, &y);
    return {x, y};
  }
  std::pair<int, int> size_request_of(const GRef<GObject>& child) {
    int width = -1, height = -1;
    gtk_widget_get_size_request(as_widget(child), &width, &height);
    return {width, height};
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  GRef<GObject> fixed_ = new_widget();
  GRef<GObject> lower_ = new_widget();
  GRef<GObject> whole_ = new_widget();
};

TEST_F(WindowSizePass, PlacesTheLowerHalfAndTheWholeWindowAndReportsInListOrder) {
  // Only lower_ is marked in this set, and that mark is what gives it the lower half; whole_ is in
  // the list without a mark and gets the full window.
  layout_records().window_sized_set.insert(as_widget(lower_), qor_contract::Marker{});
  *layout_records().window_sized.borrow_mut() = {{whole_, 12}, {lower_, 11}};

  // The odd height shows the rounding: 601 / 2 gives a height of 300, and the child starts at 601
  // - 300 = 301, so it ends exactly at the window's bottom edge.
  window_size_pass(800, 601);

  EXPECT_EQ(position_of(lower_), std::make_pair(0.0, 301.0));
  EXPECT_EQ(size_request_of(lower_), std::make_pair(800, 300));
  EXPECT_EQ(position_of(whole_), std::make_pair(0.0, 0.0));
  EXPECT_EQ(size_request_of(whole_), std::make_pair(800, 601));
  // The list names whole_ first, so node 12 reports before node 11, each with the size its own
  // widget was given.
  EXPECT_EQ(*events_,
            (Delivered{{12, TreeEvent::Resized{800, 601}}, {11, TreeEvent::Resized{800, 300}}}));
}

TEST_F(WindowSizePass, AnEmptyListDoesNothing) {
  // Both children are in the GtkFixed but not in the window_sized list, so the pass must neither
  // move them nor send events.
  window_size_pass(800, 601);
  EXPECT_TRUE(events_->empty());
  EXPECT_EQ(position_of(whole_), std::make_pair(5.0, 5.0));
}

}  // namespace
}  // namespace qor_toolkit_gtk::backend_state_gui_test
