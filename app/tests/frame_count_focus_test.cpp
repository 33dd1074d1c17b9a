// How many frames Loom's main window draws for a change while it holds the X input focus, as the
// window a user works in does: the focus ring, the text cursor and the selected row's colours are
// drawn only there. A change, its scroll and its focus are drawn whole in the frame after it
// (frame_count.hpp); what that frame shows is read as it ends.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame_count.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::frame_count_focus_test {
namespace {

using namespace test_support;

class LoomFocusedFrames : public LoomKeyboardTest {
 protected:
  LoomFocusedFrames() : LoomKeyboardTest("dev.qor.loom.FocusedFrameCountTest") {}

  // Loom's Items holding more items than its list shows, nothing selected, with the input focus.
  RootContent show_many() {
    // A blinking text cursor and GTK's own style transitions draw frames of their own, whatever
    // the change.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-enable-animations",
                 FALSE, nullptr);
    return show_focused(stored_items(kItems), std::nullopt);
  }

  GtkAdjustment* list_scroll() const {
    GtkWidget* list = shown_list();
    return list != nullptr ? gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list)) : nullptr;
  }

  // Whether the row titled `title` is on screen whole, inside the list's visible area.
  bool row_in_view(std::string_view title) const {
    GtkWidget* list = shown_list();
    GtkWidget* row = list != nullptr ? focusable_row(window(), title) : nullptr;
    graphene_rect_t bounds;
    return row != nullptr && gtk_widget_get_child_visible(row) &&
           gtk_widget_compute_bounds(row, list, &bounds) && bounds.origin.y >= 0 &&
           bounds.origin.y + bounds.size.height <= static_cast<float>(gtk_widget_get_height(list));
  }

  // A row the list shows whole: the focus given to a row cut by the list's edge would scroll the
  // list, frames of their own.
  GtkWidget* whole_row() const {
    GtkWidget* list = shown_list();
    if (list == nullptr) return nullptr;
    for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
         row = gtk_widget_get_next_sibling(row)) {
      graphene_rect_t bounds;
      if (gtk_widget_is_drawable(row) && gtk_widget_get_focusable(row) &&
          gtk_widget_compute_bounds(row, list, &bounds) && bounds.origin.y >= 0 &&
          bounds.origin.y + bounds.size.height <= static_cast<float>(gtk_widget_get_height(list))) {
        return row;
      }
    }
    return nullptr;
  }

  static constexpr int kItems = 300;
};

// Each change as the framework runs an event's handler: in one batch.
void as_handler(const std::function<void()>& change) { qor_reactive::batch(change); }

// Another process taking the processor can only add frames and cycles, never take one away: as a
// benchmark keeps its fastest run, each change keeps the fewest of up to three rounds.
constexpr int kRounds = 3;

// GTK runs one cycle after a drawn frame on its own; more waits for a pass of ours.
bool drawn_in_time(const FrameCount::Frames& counted) {
  return counted.drawn == 1 && counted.cycles <= 2;
}

// Primary+N with the list scrolled to its top, far from where the new item goes: the frame that
// draws the new row draws it scrolled into the list, and the focus in its Name field.
TEST_F(LoomFocusedFrames, AnAddIsDrawnScrolledToItsRowWithItsNameFocusedInOneFrame) {
  const RootContent content = show_many();
  FrameCount frames(window());
  FrameCount::Frames fewest{INT_MAX, INT_MAX};
  for (int round = 0; round < kRounds && !drawn_in_time(fewest); ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    GtkAdjustment* scroll = list_scroll();
    ASSERT_NE(scroll, nullptr);
    gtk_adjustment_set_value(scroll, 0);
    frames.wait_until_still();
    ASSERT_FALSE(row_in_view(model::item_title("")));
    bool row_shown = false;
    bool name_focused = false;
    const FrameCount::Frames counted =
        frames.count([] { ASSERT_TRUE(press("ctrl+n")); },
                     [&] {
                       row_shown = row_in_view(model::item_title(""));
                       name_focused = focus_in(native_of("field_name"));
                     });
    EXPECT_TRUE(row_shown) << "the first frame shows the new row";
    EXPECT_TRUE(name_focused) << "the first frame shows the focus in the name: " << focus_text();
    fewest.drawn = std::min(fewest.drawn, counted.drawn);
    fewest.cycles = std::min(fewest.cycles, counted.cycles);
    // The next round adds to the same list.
    ASSERT_EQ(content.scene.visible_items().size(), static_cast<std::size_t>(kItems) + 1);
    const std::uint64_t added = content.scene.visible_items().back();
    as_handler([&] { content.scene.delete_item(added); });
    frames.wait_until_still();
  }
  EXPECT_EQ(fewest.drawn, 1) << "frames drawn";
  EXPECT_LE(fewest.cycles, 2) << "frame clock cycles";
}

TEST_F(LoomFocusedFrames, SwitchesUndoesAndSearchesAreDrawnWholeInOneFrame) {
  const RootContent content = show_many();
  FrameCount frames(window());
  const model::Scene& scene = content.scene;
  struct Case {
    const char* name;
    std::function<void()> before;  // made and drawn before the change, not counted
    std::function<void()> change;
    std::function<void()> after;  // made and drawn after the change, not counted
  };
  const auto open = [&](model::Section section) {
    return [&scene, section] { as_handler([&] { scene.open(section); }); };
  };
  const Case cases[] = {
      {"switch to Welcome with the focus on a row",
       [&] {
         GtkWidget* row = whole_row();
         ASSERT_NE(row, nullptr);
         ASSERT_TRUE(gtk_widget_grab_focus(row));
       },
       open(model::Section::Welcome), open(model::Section::Items)},
      // As the list holds the focus while the row it goes to is built.
      {"switch to Welcome with the focus on the list itself",
       [&] {
         ASSERT_NE(shown_list(), nullptr);
         gtk_root_set_focus(GTK_ROOT(window()), shown_list());
       },
       open(model::Section::Welcome), nullptr},
      {"switch back to Items", nullptr, open(model::Section::Items), nullptr},
      // As a drop ends a drag of the row, which keeps the focus: the undo takes the row back.
      {"undo a reorder with the focus on the moved row",
       [&] {
         as_handler([&] { (void)scene.store.move_to(1, 3); });
         frames.wait_until_still();
         ASSERT_TRUE(focus_row("item 2"));
       },
       [] { ASSERT_TRUE(press("ctrl+z")); }, nullptr},
      // As a click on the row and a drag leave it: selected, focused and moved.
      {"undo a reorder of the selected row",
       [&] {
         as_handler([&] { scene.selected.set(2); });
         frames.wait_until_still();
         as_handler([&] { (void)scene.store.move_to(1, 3); });
         frames.wait_until_still();
         ASSERT_TRUE(focus_row("item 2"));
       },
       [] { ASSERT_TRUE(press("ctrl+z")); }, nullptr},
      {"switch to Welcome with the focus on the list itself and a selection",
       [&] {
         ASSERT_NE(shown_list(), nullptr);
         gtk_root_set_focus(GTK_ROOT(window()), shown_list());
       },
       open(model::Section::Welcome), open(model::Section::Items)},
      {"undo a reorder, the focus in the name",
       [&] {
         as_handler([&] { (void)scene.store.move_to(1, 3); });
         frames.wait_until_still();
         ASSERT_TRUE(gtk_widget_grab_focus(native_of("field_name")));
       },
       [] { ASSERT_TRUE(press("ctrl+z")); },
       [&] { as_handler([&] { scene.selected.set(std::nullopt); }); }},
      {"search", nullptr, [&] { as_handler([&] { scene.search.set("7"); }); }, nullptr},
      {"clear the search", nullptr, [&] { as_handler([&] { scene.search.set(std::string()); }); },
       nullptr},
  };
  std::vector<FrameCount::Frames> fewest(std::size(cases), {INT_MAX, INT_MAX});
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& change = cases[i];
      SCOPED_TRACE(change.name);
      if (change.before) {
        change.before();
        if (HasFatalFailure()) return;
        frames.wait_until_still();
      }
      const FrameCount::Frames counted = frames.count(change.change);
      if (HasFatalFailure()) return;
      fewest[i].drawn = std::min(fewest[i].drawn, counted.drawn);
      fewest[i].cycles = std::min(fewest[i].cycles, counted.cycles);
      // The focus is placed where the user goes on from, never on a widget not shown.
      GtkWidget* const focused = focus();
      EXPECT_TRUE(focused == nullptr || gtk_widget_is_drawable(focused)) << focus_text();
      if (change.after) {
        change.after();
        frames.wait_until_still();
      }
    }
    if (std::all_of(fewest.begin(), fewest.end(), drawn_in_time)) break;
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(fewest[i].drawn, 1) << "frames drawn";
    EXPECT_LE(fewest[i].cycles, 2) << "frame clock cycles";
  }
}

}  // namespace
}  // namespace qorapp::frame_count_focus_test
