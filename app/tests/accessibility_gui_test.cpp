// Loom's main window as a screen reader reads it, through GTK's accessible attributes on the real
// widgets: a done item is checked (not selected), and every icon button and the search field
// carry the name a user reads; the list kept behind Welcome is read only with Items; the program
// is named after the application.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qorapp::accessibility_gui_test {
namespace {

using test_support::widgets_of_type;

// Whether the widget's accessible label is `expected` (the check answers null on a match).
bool has_label(GtkWidget* widget, const char* expected) {
  return gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL) &&
         qor_core::GOwned<gchar>(gtk_test_accessible_check_property(
             GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, expected)) == nullptr;
}

// The row of the list row titled `title`: the grid that holds the title label.
GtkWidget* row_titled(GtkWidget* top, std::string_view title) {
  for (GtkWidget* label : widgets_of_type(top, GTK_TYPE_LABEL)) {
    if (gtk_label_get_text(GTK_LABEL(label)) != title) continue;
    GtkWidget* row = gtk_widget_get_parent(label);
    if (row != nullptr && GTK_IS_GRID(row)) return row;
  }
  return nullptr;
}

class LoomAccessibility : public test_support::LoomWindowTest {
 protected:
  // GTK keeps accessible attributes only in a context, which it makes only when GTK_A11Y allows
  // it; the variable is read at the process's first context (each case runs alone), so it is set
  // before the window is made.
  LoomAccessibility() : LoomWindowTest("dev.qor.loom.AccessibilityTest") {
    a11y_.set("GTK_A11Y", "test");
  }
  qor_testing::ScopedEnv a11y_;
};

TEST_F(LoomAccessibility, ADoneItemIsCheckedNotSelected) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey,
      R"json([[1,"milk",true,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json"));
  const RootContent content = show_items(2);
  GtkWidget* window = GTK_WIDGET(main_.window);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return row_titled(window, "milk") != nullptr && row_titled(window, "bread") != nullptr;
  })) << testing::PrintToString(content.scene.visible_items());
  GtkAccessible* done = GTK_ACCESSIBLE(row_titled(window, "milk"));
  GtkAccessible* open = GTK_ACCESSIBLE(row_titled(window, "bread"));
  ASSERT_TRUE(gtk_test_accessible_has_state(done, GTK_ACCESSIBLE_STATE_CHECKED));
  EXPECT_EQ(qor_core::GOwned<gchar>(gtk_test_accessible_check_state(
                done, GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE)),
            nullptr);
  EXPECT_EQ(qor_core::GOwned<gchar>(gtk_test_accessible_check_state(
                open, GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_FALSE)),
            nullptr);
  // Done is not the list's selection: neither row says selected because of it.
  EXPECT_FALSE(gtk_test_accessible_has_state(done, GTK_ACCESSIBLE_STATE_SELECTED));
  EXPECT_FALSE(gtk_test_accessible_has_state(open, GTK_ACCESSIBLE_STATE_SELECTED));
}

TEST_F(LoomAccessibility, IconButtonsAndTheSearchFieldCarryTheNamesUsersRead) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey,
                                              R"json([[1,"milk",false,"Note","Blue"]])json"));
  show_items(1);
  GtkWidget* window = GTK_WIDGET(main_.window);
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return !widgets_of_type(window, GTK_TYPE_SEARCH_ENTRY).empty(); }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));

  std::vector<GtkWidget*> searches = widgets_of_type(window, GTK_TYPE_SEARCH_ENTRY);
  std::erase_if(searches, [](GtkWidget* entry) { return !gtk_widget_get_mapped(entry); });
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_TRUE(has_label(searches[0], "Search items"));

  // Every button that shows only an icon has a name: its text, which its tooltip also shows.
  std::vector<std::string> tooltips;
  for (GtkWidget* button : widgets_of_type(window, GTK_TYPE_BUTTON)) {
    if (!gtk_widget_get_mapped(button)) continue;
    GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button));
    const bool icon_only = child != nullptr && GTK_IS_IMAGE(child);
    if (!icon_only) continue;
    // The window's own controls carry GTK's names and no tooltip.
    EXPECT_TRUE(
        gtk_test_accessible_has_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL))
        << "an icon button without a name: " << gtk_image_get_icon_name(GTK_IMAGE(child));
    const char* tooltip = gtk_widget_get_tooltip_text(button);
    if (tooltip == nullptr) continue;
    tooltips.emplace_back(tooltip);
    EXPECT_TRUE(has_label(button, tooltip)) << tooltip << " is not its name";
  }
  EXPECT_NE(std::find(tooltips.begin(), tooltips.end(), "New Item"), tooltips.end())
      << testing::PrintToString(tooltips);
  EXPECT_NE(std::find(tooltips.begin(), tooltips.end(), "Delete"), tooltips.end())
      << testing::PrintToString(tooltips);
}

// Whether a screen reader reaches `widget`: it and every widget above it shown and not left out.
bool readable(GtkWidget* widget) {
  for (GtkWidget* at = widget; at != nullptr; at = gtk_widget_get_parent(at)) {
    if (!gtk_widget_get_visible(at)) return false;
    // The check answers null on a match.
    if (gtk_test_accessible_has_state(GTK_ACCESSIBLE(at), GTK_ACCESSIBLE_STATE_HIDDEN) &&
        qor_core::GOwned<gchar>(gtk_test_accessible_check_state(
            GTK_ACCESSIBLE(at), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE)) == nullptr) {
      return false;
    }
  }
  return true;
}

// The list's column is kept shown behind Welcome, out of sight: it is left out of what a screen
// reader reads there, and read again once Items is back.
TEST_F(LoomAccessibility, TheListKeptBehindWelcomeIsReadOnlyWithItems) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey,
                                              R"json([[1,"milk",false,"Note","Blue"]])json"));
  const RootContent content = show_items(1);
  GtkWidget* window = GTK_WIDGET(main_.window);
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_titled(window, "milk") != nullptr; }));
  GtkWidget* list = test_support::element_widget(ids::item_list());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_is_drawable(list); }));
  EXPECT_TRUE(readable(list));

  content.scene.open(model::Section::Welcome);
  ASSERT_TRUE(qor_testing::pump_until([&] { return !gtk_widget_is_drawable(list); }));
  EXPECT_FALSE(readable(list));

  content.scene.open(model::Section::Items);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_is_drawable(list); }));
  EXPECT_TRUE(readable(list));
}

// The window manager's class and the name users read come from the application, not from the
// framework's first argument ("qor").
TEST(LoomProcessNames, TheProgramIsNamedAfterTheApplication) {
  qor_toolkit_gtk::name_the_process(build_app_description(), kAppId);
  EXPECT_STREQ(g_get_prgname(), "dev.qor.loom.Starter");
  EXPECT_STREQ(g_get_application_name(), "Qor Loom");
}

}  // namespace
}  // namespace qorapp::accessibility_gui_test
