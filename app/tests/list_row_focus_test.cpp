// Where the keyboard focus lands in Loom's item list as a user moves it with real key presses and
// pointer clicks (xdotool on the window holding the X input focus): Escape in the search field
// goes to the selected item's row, whichever row GTK focused last; a deleted item's row hands the
// focus to the row in its place in the very frame that draws the list without it, however the item
// was deleted.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_root.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::list_row_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// A signal handler connected for a scope.
class ConnectedFor {
 public:
  ConnectedFor(gpointer instance, gulong handler) : instance_(instance), handler_(handler) {}
  ~ConnectedFor() { g_signal_handler_disconnect(instance_, handler_); }
  ConnectedFor(const ConnectedFor&) = delete;
  ConnectedFor& operator=(const ConnectedFor&) = delete;

 private:
  gpointer instance_;
  gulong handler_;
};

class LoomListFocus : public LoomKeyboardTest {
 protected:
  LoomListFocus() : LoomKeyboardTest("dev.qor.loom.ListFocusTest") {}

  ::testing::AssertionResult click_into(GtkWidget* widget) {
    // Laid out where the pointer will find it.
    if (!painted_frame()) return ::testing::AssertionFailure() << "no frame painted";
    if (!qor_testing::click_with_pointer(widget)) {
      return ::testing::AssertionFailure() << "nothing to click";
    }
    if (!qor_testing::pump_until([&] { return focus_in(widget); }, 3s)) {
      return ::testing::AssertionFailure() << "the click left the focus on " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Picks the row titled `title` with the pointer, which selects it and focuses it.
  ::testing::AssertionResult pick(const RootContent& content, std::string_view title) {
    if (!painted_frame()) return ::testing::AssertionFailure() << "no frame painted";
    if (!qor_testing::click_with_pointer(focusable_row(window(), title))) {
      return ::testing::AssertionFailure() << "no row " << title << " to click";
    }
    if (!qor_testing::pump_until(
            [&] {
              return content.scene.selected.get_untracked().has_value() && focus_on_row(title);
            },
            3s)) {
      return ::testing::AssertionFailure() << title << " not picked: " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Whether the row titled `title` is shown within the item list's visible part.
  bool row_on_screen(std::string_view title) const {
    GtkWidget* row = focusable_row(window(), title);
    GtkWidget* list = shown_list();
    graphene_rect_t bounds;
    if (row == nullptr || list == nullptr || !gtk_widget_get_child_visible(row) ||
        !gtk_widget_compute_bounds(row, list, &bounds)) {
      return false;
    }
    return bounds.origin.y + bounds.size.height > 0 &&
           bounds.origin.y < static_cast<float>(gtk_widget_get_height(list));
  }
  // The rows the item list's model holds now.
  guint list_rows() const {
    GtkWidget* list = shown_list();
    GtkSelectionModel* model =
        list != nullptr ? gtk_list_view_get_model(GTK_LIST_VIEW(list)) : nullptr;
    return model != nullptr ? g_list_model_get_n_items(G_LIST_MODEL(model)) : 0;
  }
};

// A click on item 3 leaves GTK remembering its row; a new item then takes the selection, and the
// name field the focus. Escape in the empty search field goes to the new item's row, the one
// selected.
TEST_F(LoomListFocus, EscapeInTheSearchFieldGoesToTheSelectedRow) {
  const RootContent content = show_focused(stored_items(30), std::nullopt);
  ASSERT_TRUE(pick(content, "item 3"));
  ASSERT_TRUE(press("ctrl+n"));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return content.scene.visible_items().size() == 31; }, 3s));
  const std::uint64_t added = content.scene.visible_items().back();
  ASSERT_TRUE(type_text("fresh"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.name(added).get_untracked() == "fresh"; }, 3s));
  settle();

  ASSERT_TRUE(click_into(shown_search()));
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_on_row("fresh"); }, 3s)) << focus_text();
  settle();
  EXPECT_TRUE(focus_on_row("fresh")) << focus_text();
  EXPECT_TRUE(painted_frame());
  EXPECT_TRUE(row_on_screen("fresh"));
  EXPECT_EQ(content.scene.selected.get_untracked(), added) << "leaving the field changes nothing";
}

// However the selected item is deleted, the cycle of the frame clock that first shows the list
// one row shorter ends with the focus on the row that took the deleted one's place.
TEST_F(LoomListFocus, TheFocusReachesTheRowInTheDeletedOnesPlaceInTheFrameThatDrawsTheDelete) {
  // Shown with an item chosen, so that the form is laid out from the start.
  const RootContent content = show_focused(stored_items(12), 2);
  const auto trash = [&] { return shown_button("Delete"); };
  // A click into the name field's text, as a user starts typing there.
  const auto into_name_field = [&] {
    const std::vector<GtkWidget*> texts = widgets_of_type(native_of("field_name"), GTK_TYPE_TEXT);
    return texts.empty() ? ::testing::AssertionFailure() << "no name field"
                         : click_into(texts.front());
  };
  struct Deletion {
    std::string_view way;
    std::string_view picked;
    std::string_view replacement;
    std::function<::testing::AssertionResult()> focus_before;  // after the pick
    std::function<bool()> act;
  };
  const auto stay = [] { return ::testing::AssertionSuccess(); };
  const std::vector<Deletion> deletions = {
      {"the Delete key on the row", "item 2", "item 3", stay, [] { return press("Delete"); }},
      {"the toolbar's trash clicked from the name field", "item 3", "item 4", into_name_field,
       [&] { return qor_testing::click_with_pointer(trash()); }},
      {"Primary+Delete in the name field", "item 4", "item 5", into_name_field,
       [] { return press("ctrl+Delete"); }},
      {"Edit, Delete picked with the pointer from the name field", "item 5", "item 6",
       into_name_field, [&] { return static_cast<bool>(pick_from_menu_bar("Edit", "Delete")); }},
      {"the row's own menu", "item 6", "item 7", stay,
       [&] {
         if (!right_click(focusable_row(window(), "item 6"))) return false;
         GtkWidget* menu = nullptr;
         if (!qor_testing::pump_until([&] { return (menu = shown_menu()) != nullptr; }, 3s)) {
           return false;
         }
         settle();
         return qor_testing::click_with_pointer(label_reading(menu, "Delete"));
       }},
      // The last row goes: the one before it takes its place.
      {"the Delete key on the last row", "item 12", "item 11", stay,
       [] { return press("Delete"); }},
  };
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window());
  ASSERT_NE(clock, nullptr);
  for (const Deletion& deletion : deletions) {
    SCOPED_TRACE(deletion.way);
    ASSERT_TRUE(pick(content, deletion.picked));
    ASSERT_TRUE(deletion.focus_before());
    const guint before = list_rows();
    // What each cycle that ends with the list one row shorter leaves the focus on.
    std::vector<std::string> focus_at_end;
    const auto drawn = [&](GdkFrameClock*) {
      if (list_rows() == before - 1) {
        focus_at_end.push_back(focus_on_row(deletion.replacement) ? std::string("the row")
                                                                  : focus_text());
      }
    };
    const ConnectedFor watching(clock, qor_core::connect(clock, "after-paint", drawn));
    ASSERT_TRUE(deletion.act());
    ASSERT_TRUE(qor_testing::pump_until([&] { return !focus_at_end.empty(); }, 3s))
        << "the list did not shrink";
    settle();
    EXPECT_EQ(focus_at_end.front(), "the row") << "at the end of the frame drawing the delete";
    EXPECT_TRUE(focus_on_row(deletion.replacement)) << focus_text();
    EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
  }
}

}  // namespace
}  // namespace qorapp::list_row_focus_test
