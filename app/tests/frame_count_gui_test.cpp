// How many frames Loom's main window draws for a change, on real widgets (frame_count.hpp). A
// change is drawn whole in the frame after it; a second pass a frame later shows the user a
// half-drawn change.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_root.hpp"
#include "frame_count.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::frame_count_gui_test {
namespace {

using namespace std::chrono_literals;

using test_support::FrameCount;

class LoomFrames : public test_support::LoomWindowTest {
 protected:
  LoomFrames() : LoomWindowTest("dev.qor.loom.FrameCountTest") {}

  // Loom's Items holding more items than its list shows, the first selected, drawn.
  RootContent show_many() { return show_numbered_items_still(kItems, 1); }

  // A row the list shows whole: the focus given to a row cut by the list's edge would scroll the
  // list, frames of their own.
  GtkWidget* whole_row() const {
    for (GtkWidget* list :
         test_support::widgets_of_type(GTK_WIDGET(main_.window), GTK_TYPE_LIST_VIEW)) {
      if (!gtk_widget_is_drawable(list)) continue;
      const auto height = static_cast<float>(gtk_widget_get_height(list));
      for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
           row = gtk_widget_get_next_sibling(row)) {
        graphene_rect_t bounds;
        if (gtk_widget_is_drawable(row) && gtk_widget_get_focusable(row) &&
            gtk_widget_compute_bounds(row, list, &bounds) && bounds.origin.y >= 0 &&
            bounds.origin.y + bounds.size.height <= height) {
          return row;
        }
      }
    }
    return nullptr;
  }

  static constexpr int kItems = 300;
};

// Each change as the framework runs an event's handler: in one batch.
void as_handler(const std::function<void()>& change) { qor_reactive::batch(change); }

TEST_F(LoomFrames, EachChangeIsDrawnWholeInTheFrameAfterIt) {
  const RootContent content = show_many();
  FrameCount frames(GTK_WIDGET(main_.window));
  const model::Scene& scene = content.scene;
  // The focus on a row, as a keyboard user leaves it there; the row goes with the switch to
  // Welcome.
  const auto focus_a_row = [&] {
    GtkWidget* row = whole_row();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(gtk_widget_grab_focus(row));
    gtk_window_set_focus_visible(GTK_WINDOW(main_.window), TRUE);
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<void()> before;  // made and drawn before the change, not counted
  };
  // A first add, not counted, brings the list from its top to its end, where the adds below
  // find it, as the user adding one item after another does.
  (void)frames.count([&] { as_handler([&] { scene.create_item(); }); });
  // Twice each: the first time may build what later times reuse.
  const Case cases[] = {
      {"add", [&] { scene.create_item(); }},
      {"add again", [&] { scene.create_item(); }},
      {"switch to Welcome", [&] { scene.open(model::Section::Welcome); }},
      {"switch to Items", [&] { scene.open(model::Section::Items); }},
      {"switch to Welcome again", [&] { scene.open(model::Section::Welcome); }},
      {"switch to Items again", [&] { scene.open(model::Section::Items); }},
      {"switch to Welcome with the focus on a row", [&] { scene.open(model::Section::Welcome); },
       focus_a_row},
      {"switch to Items after it", [&] { scene.open(model::Section::Items); }},
      {"switch to Welcome with the focus on a row again",
       [&] { scene.open(model::Section::Welcome); }, focus_a_row},
  };
  // GTK runs one cycle after a drawn frame on its own; more waits for a pass of ours.
  const auto drawn_in_time = [](const FrameCount::Frames& counted) {
    return counted.drawn == 1 && counted.cycles <= 2;
  };
  // Another process taking the processor can only add frames and cycles, never take one away:
  // as a benchmark keeps its fastest run, each change keeps the fewest of up to three rounds.
  constexpr int kRounds = 3;
  std::vector<FrameCount::Frames> fewest(std::size(cases), {INT_MAX, INT_MAX});
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& change = cases[i];
      SCOPED_TRACE(change.name);
      if (change.before) {
        change.before();
        if (HasFatalFailure()) return;
        (void)frames.count([] {});
      }
      const FrameCount::Frames counted = frames.count([&] { as_handler(change.change); });
      fewest[i].drawn = std::min(fewest[i].drawn, counted.drawn);
      fewest[i].cycles = std::min(fewest[i].cycles, counted.cycles);
      // A focus on a row that went is placed where the user goes on from, never on a widget not
      // shown or on a split pane's divider.
      GtkWidget* const focus = gtk_root_get_focus(GTK_ROOT(main_.window));
      EXPECT_TRUE(focus == nullptr || (gtk_widget_is_drawable(focus) && !GTK_IS_PANED(focus)))
          << G_OBJECT_TYPE_NAME(focus);
    }
    if (std::all_of(fewest.begin(), fewest.end(), drawn_in_time)) break;
    // The next round starts where this one did: on Items, with the focus on no row (a row
    // focused in this round, scrolled away by the adds, would hold it out of sight).
    gtk_root_set_focus(GTK_ROOT(main_.window), nullptr);
    (void)frames.count([&] { as_handler([&] { scene.open(model::Section::Items); }); });
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(fewest[i].drawn, 1) << "frames drawn";
    EXPECT_LE(fewest[i].cycles, 2) << "frame clock cycles";
  }
}

}  // namespace
}  // namespace qorapp::frame_count_gui_test
