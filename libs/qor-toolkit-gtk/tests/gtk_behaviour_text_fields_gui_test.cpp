// A plain GTK one-line text field still behaves as its corrections assume: a text the program
// sets is recorded as undo steps after the field's earlier ones (TextFieldReplaceUndo), and the
// field's own menu hangs under its inner text, whose accessible role is none
// (TextFieldMenuHidden).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "gtk_behaviour_fixture.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_text_fields_gui_test {
namespace {

class GtkBehaviourTextFields : public PlainGtkTest {
 protected:
  void SetUp() override {
    entry_ = gtk_entry_new();
    show_in_window(entry_);
    text_ = GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(entry_)));
    ASSERT_TRUE(GTK_IS_TEXT(text_));
  }

  std::string shown() const { return gtk_editable_get_text(GTK_EDITABLE(entry_)); }

  GtkWidget* entry_ = nullptr;
  GtkWidget* text_ = nullptr;
};

TEST_F(GtkBehaviourTextFields, UndoTakesBackATextTheProgramSet) {
  if (fixed_here(GtkCorrection::TextFieldReplaceUndo)) GTEST_SKIP() << "not needed on this GTK";
  gtk_editable_set_enable_undo(GTK_EDITABLE(entry_), TRUE);
  int position = 0;
  gtk_editable_insert_text(GTK_EDITABLE(entry_), "Apple", -1, &position);
  gtk_editable_set_text(GTK_EDITABLE(entry_), "Banana");
  ASSERT_EQ(shown(), "Banana");

  ASSERT_TRUE(gtk_widget_activate_action(text_, "text.undo", nullptr));
  EXPECT_NE(shown(), "Banana") << no_longer_message(
      "TextFieldReplaceUndo", "records a text the program sets in a field as undo steps");
  // Undo goes on into what the field held before.
  ASSERT_TRUE(gtk_widget_activate_action(text_, "text.undo", nullptr));
  EXPECT_EQ(shown(), "Apple");
}

TEST_F(GtkBehaviourTextFields,
       TheFieldsOwnMenuHangsUnderTheInnerTextLeftOutOfTheAccessibilityTree) {
  if (fixed_here(GtkCorrection::TextFieldMenuHidden)) GTEST_SKIP() << "not needed on this GTK";
  const std::string message =
      no_longer_message("TextFieldMenuHidden",
                        "hangs a field's own menu under its inner text of accessible role none");
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(text_)), GTK_ACCESSIBLE_ROLE_NONE)
      << message;
  ASSERT_TRUE(gtk_widget_grab_focus(text_));
  ASSERT_TRUE(gtk_widget_activate_action(text_, "menu.popup", nullptr));
  GtkWidget* menu = nullptr;
  ASSERT_TRUE(qor_testing::pump_until([&] {
    menu = first_of_type(entry_, GTK_TYPE_POPOVER_MENU);
    return menu != nullptr && gtk_widget_get_mapped(menu);
  })) << "the field's menu did not open";
  EXPECT_EQ(gtk_widget_get_parent(menu), text_) << message;
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_text_fields_gui_test
