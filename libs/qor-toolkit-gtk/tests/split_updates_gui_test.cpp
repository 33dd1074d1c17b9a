// Later changes of splits and inspectors: orientation and divider fraction, the panel shown and
// hidden; the backend's own divider moves are never reported as the user's.
#include <gtest/gtest.h>

#include <chrono>

#include "qor_core/nav_records.hpp"
#include "qor_testing/gui_environment.hpp"
#include "structure_fixture.hpp"

namespace qor_toolkit_gtk::split_updates_gui_test {
namespace {

using qor_core::GRef;
using qor_core::InspectorUpdate;
using qor_core::SplitUpdate;
using qor_core::TreeEvent;

// Sends update records to splits and inspectors that already exist and reads the result back from
// the GtkPaned inside them. A test creates the node through the backend, shows it in a window
// where a size is needed, applies updates and checks divider, size request or panel visibility.
// The shared event list has to stay empty, because these divider moves come from the backend. The
// window is kept in `window_`, which is destroyed at the end of the test unless the test has
// cleared it.
class SplitUpdates : public StructureTest {
 protected:
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
  }
  static GtkPaned* paned_in(const GRef<GObject>& outer) {
    return GTK_PANED(gtk_widget_get_first_child(widget_of(outer)));
  }
  // Shows the widget in a 401 × 301 window and lets its first placement happen.
  void show(const GRef<GObject>& widget) {
    // The divider takes one pixel of the 401, which leaves 400 for the panes and gives whole
    // positions for the fractions used here.
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 401, 301);
    gtk_window_set_child(GTK_WINDOW(window_), widget_of(widget));
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_width(widget_of(widget)) == 401; }));
    // The condition is never true, so this simply runs the main loop for 50 ms and lets work
    // queued by the first allocation finish.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }
  void update(const GRef<GObject>& widget, std::string_view kind, qor::AnyRef change) {
    backend_.update_node_widgets(widget.get(), qor_core::native_kind_of(kind), kind, change,
                                 nullptr);
  }
  GtkWidget* window_ = nullptr;
};

TEST_F(SplitUpdates, AFractionWaitsForTheFirstPlacementThenMovesTheDivider) {
  const GRef<GObject> split =
      create("qor.split", qor_core::SplitProps{0.5, 20, qor_core::Orientation::Horizontal}, 1);
  // Without a width there is nothing to take a fraction of, so the divider stays at 0 until the
  // split is shown. The updated fraction then replaces the one from creation: 400 × 0.25 = 100,
  // not 200.
  update(split, "qor.split", SplitUpdate{SplitUpdate::Fraction{0.25}});
  EXPECT_EQ(gtk_paned_get_position(paned_in(split)), 0) << "not placed yet";
  show(split);
  EXPECT_EQ(gtk_paned_get_position(paned_in(split)), 100);

  struct Case {
    double fraction;
    int position;  // (401 - 1) × the fraction clamped to [0, 1]
  };
  // 1.5 is clamped to 1 and gives 400, -1 is clamped to 0 and gives 0.
  for (const Case c : {Case{0.75, 300}, Case{1.5, 400}, Case{-1, 0}}) {
    update(split, "qor.split", SplitUpdate{SplitUpdate::Fraction{c.fraction}});
    EXPECT_EQ(gtk_paned_get_position(paned_in(split)), c.position) << c.fraction;
  }
  EXPECT_TRUE(events_->empty());
}

TEST_F(SplitUpdates, TurningASplitMovesTheMinimumToTheNewAxis) {
  const GRef<GObject> split =
      create("qor.split", qor_core::SplitProps{0.5, 20.4, qor_core::Orientation::Horizontal}, 1);
  show(split);
  update(split, "qor.split",
         SplitUpdate{SplitUpdate::Orientation{qor_core::Orientation::Vertical}});
  GtkPaned* paned = paned_in(split);
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(paned)), GTK_ORIENTATION_VERTICAL);
  int width = 0;
  int height = 0;
  // The minimum of 20.4 is rounded to 20 and now applies to the height. A width of -1 means no
  // request, so the old axis must have been cleared.
  gtk_widget_get_size_request(gtk_paned_get_end_child(paned), &width, &height);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, 20);
  // A foreign update, or one for a widget that is no split, changes nothing.
  update(split, "qor.split", InspectorUpdate{true});
  const GRef<GObject> label = GRef<GObject>::retain(G_OBJECT(gtk_label_new("x")));
  update(label, "qor.split", SplitUpdate{SplitUpdate::Fraction{0.1}});
  EXPECT_TRUE(events_->empty());
}

TEST_F(SplitUpdates, AShownPanelGetsItsWidthBackOnItsSide) {
  for (const bool leading : {false, true}) {
    // The list is shared by both rounds, so it is emptied to let the check below speak for this
    // side alone.
    events_->clear();
    const GRef<GObject> inspector =
        create("qor.inspector", qor_core::InspectorProps{100, false, leading}, 1);
    show(inspector);
    GtkPaned* paned = paned_in(inspector);
    GtkWidget* panel = leading ? gtk_paned_get_start_child(paned) : gtk_paned_get_end_child(paned);
    EXPECT_FALSE(gtk_widget_get_visible(panel));
    update(inspector, "qor.inspector", InspectorUpdate{true});
    EXPECT_TRUE(gtk_widget_get_visible(panel));
    // The position is measured from the start edge. A leading panel puts it at its own width, 100;
    // a trailing one leaves 401 - 100 - 1 = 300 for the content.
    EXPECT_EQ(gtk_paned_get_position(paned), leading ? 100 : 401 - 100 - 1) << leading;
    update(inspector, "qor.inspector", InspectorUpdate{false});
    EXPECT_FALSE(gtk_widget_get_visible(panel));
    EXPECT_TRUE(events_->empty()) << leading;
    gtk_window_destroy(GTK_WINDOW(window_));
    // Cleared so that the teardown does not destroy the same window a second time.
    window_ = nullptr;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::split_updates_gui_test
