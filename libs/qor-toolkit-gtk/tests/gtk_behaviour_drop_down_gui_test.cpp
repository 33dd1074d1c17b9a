// A plain GTK drop-down still behaves as its corrections assume: its list opens with the focus on
// another row than the chosen option's, the first time and after a choice made from outside the
// list (DropDownOpening); and the row showing the chosen option on its button is focusable
// (DropDownShownRowFocusable).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtk_behaviour_fixture.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_drop_down_gui_test {
namespace {

class GtkBehaviourDropDown : public PlainGtkTest {
 protected:
  void SetUp() override {
    const char* const options[] = {"Note", "Idea", "To-do", "Later", nullptr};
    drop_down_ = gtk_drop_down_new_from_strings(options);
    window_ = show_in_window(drop_down_);
    popover_ = first_of_type(drop_down_, GTK_TYPE_POPOVER);
    ASSERT_NE(popover_, nullptr);
  }

  // The option the focused row of the open list shows; empty when the focus is elsewhere.
  std::string focused_option() const {
    GtkWidget* focus = focus_of(window_);
    GtkWidget* list = first_of_type(popover_, GTK_TYPE_LIST_VIEW);
    if (focus == nullptr || list == nullptr || !gtk_widget_is_ancestor(focus, list)) return {};
    return label_text_under(focus);
  }

  GtkWidget* drop_down_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* popover_ = nullptr;
};

TEST_F(GtkBehaviourDropDown, TheListOpensWithTheFocusAwayFromTheChosenOption) {
  if (fixed_here(GtkCorrection::DropDownOpening)) GTEST_SKIP() << "not needed on this GTK";
  struct Opening {
    std::string_view way;
    guint chosen;
    std::string_view focused;  // what GTK focuses as the list opens
  };
  const std::vector<Opening> openings = {
      {"first opening", 2, "Note"},
      {"after a choice made outside the list", 3, "Note"},
  };
  for (const Opening& opening : openings) {
    SCOPED_TRACE(opening.way);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(drop_down_), opening.chosen);
    g_signal_emit_by_name(drop_down_, "activate");
    ASSERT_TRUE(qor_testing::pump_until([&] { return !focused_option().empty(); }))
        << focus_description(focus_of(window_));
    // The rows the list builds in its next frames do not move the focus.
    ASSERT_TRUE(wait_for_frames(popover_, 2));
    EXPECT_EQ(focused_option(), opening.focused)
        << no_longer_message("DropDownOpening",
                             "opens a drop-down's list with the focus on its first row, then on "
                             "the row focused last, rather than on the chosen option");
    gtk_popover_popdown(GTK_POPOVER(popover_));
    // GTK moves the focus out of the closed list as a later frame begins.
    ASSERT_TRUE(qor_testing::pump_until([&] {
      GtkWidget* focus = focus_of(window_);
      return !gtk_widget_get_mapped(popover_) &&
             (focus == nullptr || !gtk_widget_is_ancestor(focus, popover_));
    })) << focus_description(focus_of(window_));
  }
}

TEST_F(GtkBehaviourDropDown, TheRowShowingTheChosenOptionOnTheButtonIsFocusable) {
  if (fixed_here(GtkCorrection::DropDownShownRowFocusable)) {
    GTEST_SKIP() << "not needed on this GTK";
  }
  GtkWidget* button = first_of_type(drop_down_, GTK_TYPE_TOGGLE_BUTTON);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(gtk_widget_get_focusable(button));
  // The row is the button's only focusable widget inside it.
  std::vector<GtkWidget*> focusable;
  std::vector<GtkWidget*> pending = {gtk_widget_get_first_child(button)};
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    for (; widget != nullptr; widget = gtk_widget_get_next_sibling(widget)) {
      if (gtk_widget_get_focusable(widget)) focusable.push_back(widget);
      pending.push_back(gtk_widget_get_first_child(widget));
    }
  }
  ASSERT_EQ(focusable.size(), 1u) << no_longer_message(
      "DropDownShownRowFocusable", "marks the row showing a drop-down's chosen option focusable");
  EXPECT_EQ(label_text_under(focusable.front()), "Note");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_drop_down_gui_test
