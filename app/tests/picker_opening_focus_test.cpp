// Loom's Type and Color lists open with the keyboard focus on the item's value, the first time as
// every later time: Tab to the picker, Space, Down, Return picks the option after the value,
// driven with real keys on the window holding the X input focus.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::picker_opening_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

class PickerOpening : public LoomKeyboardTest {
 protected:
  PickerOpening() : LoomKeyboardTest("dev.qor.loom.PickerOpeningTest") {}

  // The option the focused row of the open list shows; empty when the focus is elsewhere.
  std::string focused_option(GtkWidget* drop_down) const {
    GtkWidget* popover = shown_popover(drop_down);
    GtkWidget* focused = focus();
    if (popover == nullptr || focused == nullptr || !gtk_widget_is_ancestor(focused, popover)) {
      return {};
    }
    const std::vector<GtkWidget*> labels = widgets_of_type(focused, GTK_TYPE_LABEL);
    return labels.empty() ? "(no text)" : gtk_label_get_text(GTK_LABEL(labels.front()));
  }
  // Opens the list with Space, checks it starts on `value`, then moves Down and picks with
  // Return.
  void pick_next(GtkWidget* drop_down, std::string_view value) {
    ASSERT_TRUE(press("space"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) != nullptr; }, 3s))
        << "the list did not open: " << focus_text();
    EXPECT_TRUE(qor_testing::pump_until([&] { return focused_option(drop_down) == value; }, 3s))
        << focus_text();
    settle();
    EXPECT_EQ(focused_option(drop_down), value) << "once settled: " << focus_text();
    ASSERT_TRUE(press("Down"));
    settle();
    ASSERT_TRUE(press("Return"));
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(drop_down) == nullptr; }, 3s));
    settle();
    ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(drop_down); }, 3s)) << focus_text();
  }
};

TEST_F(PickerOpening, EachOpeningStartsOnTheItemsValue) {
  const RootContent content = show_focused(
      R"json([[1,"first",false,"Idea","Green"],[2,"second",false,"Note","Blue"]])json", 1);
  ASSERT_TRUE(qor_testing::pump_until([] { return element_widget(ids::field_kind()) != nullptr; }));
  settle();
  GtkWidget* const type = element_widget(ids::field_kind());
  GtkWidget* const color = element_widget(ids::field_tint());
  ASSERT_NE(type, nullptr);
  ASSERT_NE(color, nullptr);
  const auto kind = [&] { return content.scene.kind(1).get_untracked(); };
  const auto tint = [&] { return content.scene.tint(1).get_untracked(); };

  // As a user reaches it: Tab from the control before it.
  ASSERT_TRUE(gtk_widget_grab_focus(type));
  settle();
  ASSERT_TRUE(press("shift+Tab"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !focus_in(type); }, 3s)) << focus_text();
  settle();
  ASSERT_TRUE(press("Tab"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(type); }, 3s)) << focus_text();
  settle();

  {
    SCOPED_TRACE("Type, first opening");
    pick_next(type, "Idea");
    EXPECT_EQ(kind(), model::Kind::Todo);
  }
  {
    SCOPED_TRACE("Type, after the value changed outside the list");
    content.scene.kind(1).set(model::Kind::Note);
    settle();
    pick_next(type, "Note");
    EXPECT_EQ(kind(), model::Kind::Idea);
  }
  ASSERT_TRUE(press("Tab"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(color); }, 3s)) << focus_text();
  settle();
  {
    SCOPED_TRACE("Color, first opening");
    pick_next(color, "Green");
    EXPECT_EQ(tint(), model::Tint::Orange);
  }
  {
    SCOPED_TRACE("Color, a later opening");
    pick_next(color, "Orange");
    EXPECT_EQ(tint(), model::Tint::Purple);
  }
}

}  // namespace
}  // namespace qorapp::picker_opening_focus_test
