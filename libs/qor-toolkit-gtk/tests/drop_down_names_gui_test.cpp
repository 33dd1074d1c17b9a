// The corrections of a drop-down's own parts: the row on its button that shows the chosen option
// is named after it as the choice changes, and takes no focus, whichever correction comes first.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "corrections/drop_down_names.hpp"
#include "gtk_behaviour_fixture.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk::drop_down_names_gui_test {
namespace {

using qor_core::GRef;

// The first focusable widget under `top`: on a plain drop-down's button, the row showing the
// chosen option.
GtkWidget* first_focusable_under(GtkWidget* top) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (gtk_widget_get_focusable(child)) return child;
    if (GtkWidget* found = first_focusable_under(child)) return found;
  }
  return nullptr;
}

// The accessible label the correction gave the widget; empty when it gave none.
std::string told_label(GtkWidget* widget) {
  const auto* told = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "qor-told-label"));
  return told != nullptr ? told : "";
}

TEST(DropDownNames, TheRowShowingTheChoiceIsNamedAfterItAndLeftOutOfTheFocus) {
  if (!correction_needed(GtkCorrection::AccessibleClassNames) ||
      !correction_needed(GtkCorrection::DropDownShownRowFocusable)) {
    GTEST_SKIP() << "not needed on this GTK";
  }
  const char* const options[] = {"Note", "Idea", nullptr};
  const auto drop_down = GRef<GtkWidget>::retain(gtk_drop_down_new_from_strings(options));
  GtkWidget* button = first_of_type(drop_down.get(), GTK_TYPE_TOGGLE_BUTTON);
  ASSERT_NE(button, nullptr);
  GtkWidget* row = first_focusable_under(button);
  ASSERT_NE(row, nullptr);

  // Out of the focus first: the naming still finds the row.
  keep_shown_option_out_of_focus(drop_down.get());
  name_drop_down_parts(drop_down.get());
  EXPECT_FALSE(gtk_widget_get_focusable(row));
  EXPECT_EQ(first_focusable_under(button), nullptr);
  EXPECT_EQ(told_label(row), "Note");

  gtk_drop_down_set_selected(GTK_DROP_DOWN(drop_down.get()), 1);
  EXPECT_EQ(told_label(row), "Idea");
}

}  // namespace
}  // namespace qor_toolkit_gtk::drop_down_names_gui_test
