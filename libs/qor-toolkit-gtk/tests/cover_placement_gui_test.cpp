// Covers shown over the main content, in the bottom half for sheets, and hidden again.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "layout/cover_placement.hpp"
#include "layout/layout_records.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::cover_placement_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// A new GTK widget has a floating reference. Sinking makes it a real one, and adopt takes that one
// over without adding another. The fixture thus owns its widgets, and they outlive their removal
// from a parent.
GRef<GObject> sunk(GtkWidget* widget) {
  return GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(widget)));
}

TEST(CoverSpan, SheetsTakeTheBottomHalf) {
  struct Case {
    int height;
    bool sheet;
    int y, h;
  };
  // An odd height gives the sheet the smaller half: 601 / 2 = 300 high, starting at 601 - 300 =
  // 301, so it still ends at the bottom edge. A height of 1 leaves a sheet of height 0 at y 1, and
  // a negative height counts as 0.
  for (const Case c :
       {Case{601, true, 301, 300}, Case{601, false, 0, 601}, Case{600, true, 300, 300},
        Case{1, true, 1, 0}, Case{0, true, 0, 0}, Case{-5, false, 0, 0}}) {
    const CoverSpan span = cover_span(c.height, c.sheet);
    EXPECT_EQ(span.y, c.y) << c.height << " " << c.sheet;
    EXPECT_EQ(span.height, c.h) << c.height << " " << c.sheet;
  }
}

// An 800 × 601 window content cell holding the main content fixed, and one cover.
class Covers : public testing::Test {
 protected:
  void SetUp() override {
    // No window is shown and nothing is laid out here, so the 800 × 601 the tests expect comes
    // from this size request.
    gtk_widget_set_size_request(GTK_WIDGET(cell.get()), 800, 601);
    gtk_fixed_put(GTK_FIXED(cell.get()), GTK_WIDGET(content.get()), 0, 0);
    // The sink keeps a pointer to this fixture and records each event with the node it was
    // reported for, in order of arrival.
    backend.set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
        [this](std::uint64_t node, TreeEvent event) { events.emplace_back(node, event); }));
  }
  void TearDown() override {
    // A cover left shown stays on the thread's list of shown covers, which the next test reads.
    backend.unmount_node(cover);
    // Members are destroyed in reverse order, so `events` goes before `backend`. Clearing the sink
    // here means no late event can be written to a destroyed vector.
    backend.set_event_sink({});
  }

  void update(GObject* cover, qor_core::CoverUpdate change) {
    backend.update_node_widgets(cover, qor_core::NativeKind::Cover, "qor.cover", change, nullptr);
  }
  // Read from the child's transform: gtk_fixed_get_child_position answers (0, 0) on GTK 4.8.
  static std::pair<double, double> position(GtkWidget* cover) {
    // Starting at -1 tells a position that was never written from a real (0, 0), which a full
    // cover has.
    float x = -1, y = -1;
    gsk_transform_to_translate(
        gtk_fixed_get_child_transform(GTK_FIXED(gtk_widget_get_parent(cover)), cover), &x, &y);
    return {x, y};
  }
  // This reads the size asked for, not the allocated one, since these widgets never get an
  // allocation.
  static std::pair<int, int> size_request(GtkWidget* widget) {
    int w = 0, h = 0;
    gtk_widget_get_size_request(widget, &w, &h);
    return {w, h};
  }
  std::size_t shown() { return layout_records().cover_stack.borrow()->size(); }

  GtkBackend backend;
  GRef<GObject> cell = sunk(gtk_fixed_new());
  GRef<GObject> content = sunk(gtk_fixed_new());
  GRef<GObject> cover = sunk(gtk_fixed_new());
  std::vector<std::pair<std::uint64_t, TreeEvent>> events;
};

TEST_F(Covers, SheetCoverIsPlacedInTheBottomHalfAndHiddenAgain) {
  // The main content has to be set before the cover is shown. Without it a show only styles the
  // cover and places nothing.
  backend.set_main_content(GTK_WIDGET(content.get()));
  register_cover(GTK_WIDGET(cover.get()), 5, true);
  GtkWidget* w = GTK_WIDGET(cover.get());
  // GTK 4 widgets start out visible, so the cover is hidden first. Otherwise the visibility check
  // below would pass even if the update did nothing.
  gtk_widget_set_visible(w, FALSE);
  update(cover.get(), qor_core::CoverShowDefault{});
  // An assertion that ends the test, because position() reads the transform through the parent and
  // could not work without one.
  ASSERT_EQ(gtk_widget_get_parent(w), GTK_WIDGET(content.get()));
  EXPECT_EQ(position(w), std::make_pair(0.0, 301.0));
  EXPECT_EQ(size_request(w), std::make_pair(800, 300));
  EXPECT_TRUE(gtk_widget_get_visible(w));
  EXPECT_TRUE(gtk_widget_has_css_class(w, "background"));
  ASSERT_EQ(events.size(), 1u);
  // The event carries the node given to register_cover, and its size is the sheet's 800 × 300, not
  // that of the whole content.
  EXPECT_EQ(events[0].first, 5u);
  EXPECT_EQ(events[0].second, TreeEvent(TreeEvent::Resized{800, 300}));
  EXPECT_EQ(shown(), 1u);

  // A new window size places it again.
  place_covers_again(1000, 400);
  // Of the new height 400 the sheet takes 200, starting at 200. The sizes come from the arguments,
  // as the cell's own request is still 800 × 601.
  EXPECT_EQ(position(w), std::make_pair(0.0, 200.0));
  EXPECT_EQ(size_request(w), std::make_pair(1000, 200));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].second, TreeEvent(TreeEvent::Resized{1000, 200}));

  update(cover.get(), qor_core::CoverHide{});
  EXPECT_FALSE(gtk_widget_get_visible(w));
  // Hiding also takes the cover out of the content. The widget lives on through the fixture's
  // reference, so it can still be queried.
  EXPECT_EQ(gtk_widget_get_parent(w), nullptr);
  EXPECT_EQ(shown(), 0u);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].first, 5u);
  // A hide asked for by an update is reported as a closing too, to the same node.
  EXPECT_EQ(events[2].second, TreeEvent(TreeEvent::CoverClosed{}));
}

TEST_F(Covers, FullCoverTakesTheWholeContentAndAColourDropsTheWindowBackground) {
  backend.set_main_content(GTK_WIDGET(content.get()));
  register_cover(GTK_WIDGET(cover.get()), 6, false);
  GtkWidget* w = GTK_WIDGET(cover.get());
  update(cover.get(), qor_core::CoverShowDefault{});
  // The cover is already shown, so this second show changes its background in place: the class
  // that the default show added must go.
  update(cover.get(), qor_core::CoverShowColor{{1, 0, 0, 1}});
  EXPECT_FALSE(gtk_widget_has_css_class(w, "background"));
  EXPECT_EQ(position(w), std::make_pair(0.0, 0.0));
  EXPECT_EQ(size_request(w), std::make_pair(800, 601));
  EXPECT_EQ(shown(), 1u);  // shown twice, listed once
  update(cover.get(), qor_core::CoverShield{true});
  // Shielding a shown cover neither lists it again nor takes it off the list.
  EXPECT_EQ(shown(), 1u);
  // Unmounting a shown cover takes it off the list of shown covers.
  backend.unmount_node(cover);
  EXPECT_EQ(shown(), 0u);
  EXPECT_FALSE(layout_records().cover_nodes.contains(w));
}

TEST_F(Covers, ShowingBeforeTheMainContentExistsOnlyStylesTheCover) {
  register_cover(GTK_WIDGET(cover.get()), 7, true);
  update(cover.get(), qor_core::CoverShowDefault{});
  GtkWidget* w = GTK_WIDGET(cover.get());
  EXPECT_TRUE(gtk_widget_has_css_class(w, "background"));
  EXPECT_TRUE(gtk_widget_has_css_class(w, surface_class_name(w).c_str())) << "its own rule's";
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(cover.get())), nullptr);
  // With nothing placed there is no size to report, and the cover does not join the shown list
  // either.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(shown(), 0u);
}

TEST_F(Covers, UnregisteredCoverReportsToNoNodeAndForeignUpdatesAreIgnored) {
  backend.set_main_content(GTK_WIDGET(content.get()));
  update(cover.get(), qor_core::CoverShowDefault{});
  ASSERT_EQ(events.size(), 1u);
  // register_cover was not called, so no node is known for this cover and the event goes out under
  // the window root's id.
  EXPECT_EQ(events[0].first, qor_core::kWindowRootBits);
  // A label's update sent to a cover, then below a cover's update sent to a label. Neither may
  // place anything or add to the single event already recorded.
  backend.update_node_widgets(cover.get(), qor_core::NativeKind::Cover, "qor.cover",
                              qor_core::LabelUpdate{qor_core::LabelUpdate::Text{"x"}}, nullptr);
  GRef<GObject> label = sunk(gtk_label_new("not a cover"));
  update(label.get(), qor_core::CoverShowDefault{});
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(label.get())), nullptr);
  EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace qor_toolkit_gtk::cover_placement_gui_test
