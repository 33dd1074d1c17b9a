// Symbol icons from the display's theme, the window of a widget, the spinner and the capability
// answers.
#include "backend/backend_lookups.hpp"

#include <gtest/gtest.h>

#include "icon_theme_fixture.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "shell/shell_records.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/spinner.hpp"

namespace qor_toolkit_gtk::backend_lookups_gui_test {
namespace {

using qor_core::GRef;

// The fixture limits the theme to three names, so the answers do not depend on the icons installed
// on the machine. Symbol 3 must answer document-edit-symbolic even with edit-symbolic present, and
// symbol 0 gets nullopt because the three names hold nothing for it.
TEST(SymbolIconName, FirstCandidateTheThemeHas) {
  OnlyTheseIcons theme({"star-symbolic", "edit-symbolic", "document-edit-symbolic"});
  EXPECT_EQ(symbol_icon_name(13), "star-symbolic");
  EXPECT_EQ(symbol_icon_name(3), "document-edit-symbolic");
  EXPECT_EQ(symbol_icon_name(0), std::nullopt);
}

// The loop ends at 255, the largest value a std::uint8_t can hold, so the lookup has to answer
// nullopt right up to the end of the byte's range.
TEST(SymbolIconName, SymbolsWithoutCandidatesAnswerNone) {
  OnlyTheseIcons theme({"star-symbolic"});
  for (std::uint8_t symbol : {48, 49, 53, 255}) {
    // The cast makes a failure print a number; a bare std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(symbol_icon_name(symbol), std::nullopt) << int(symbol);
  }
}

// The same child is asked twice, before and after its window gets a record. Being inside a
// GtkWindow is not enough: the window must also be a key in shell_records().windows.
TEST(WindowOfWidget, OnlyRegisteredWindowsAnswer) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* child = gtk_button_new();
  gtk_window_set_child(GTK_WINDOW(window), child);
  EXPECT_EQ(window_of_widget(child), std::nullopt);

  auto record = std::make_shared<BackendWindowRecord>(BackendWindowRecord{42, 0, false});
  shell_records().windows.insert(window, record);
  const auto found = window_of_widget(child);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->window, GTK_WINDOW(window));
  // This compares shared pointers, so the answer must be the registered record itself and not an
  // equal copy.
  EXPECT_EQ(found->record, record);

  // A button without a parent has no window above it, so the lookup must end with no answer.
  GRef<GObject> loose = GRef<GObject>::retain(G_OBJECT(gtk_button_new()));
  EXPECT_EQ(window_of_widget(GTK_WIDGET(loose.get())), std::nullopt);
  // GTK keeps its own reference to a toplevel until gtk_window_destroy, so leaving the scope would
  // not free the window.
  gtk_window_destroy(GTK_WINDOW(window));
}

// Only the second flag changes the size: 24 while it is false, 48 once it is true. The size shows
// up both as the widget's size request and as the value recorded in leaf_records().spinners.
TEST(Spinner, SizeAndStateFollowTheProps) {
  struct Case {
    SpinnerProps props;
    int size;
  };
  for (const Case& c :
       {Case{{false, false}, 24}, Case{{true, false}, 24}, Case{{true, true}, 48}}) {
    GRef<GObject> spinner = build_spinner(c.props);
    GtkWidget* widget = GTK_WIDGET(spinner.get());
    int width = 0, height = 0;
    gtk_widget_get_size_request(widget, &width, &height);
    EXPECT_EQ(width, c.size);
    EXPECT_EQ(height, c.size);
    EXPECT_EQ(gtk_spinner_get_spinning(GTK_SPINNER(widget)), c.props.spinning);
    EXPECT_EQ(leaf_records().spinners.lookup(widget), c.size);
  }
}

TEST(Spinner, UpdatesStartAndStopItAndOthersAreIgnored) {
  GRef<GObject> spinner = build_spinner({});
  GtkWidget* widget = GTK_WIDGET(spinner.get());
  update_spinner(widget, SpinnerActive{true});
  EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(widget)));
  // Neither a bare bool nor a full SpinnerProps is the update type a spinner takes. The props say
  // false, so applying them would stop the spinner and fail the next check.
  update_spinner(widget, true);
  update_spinner(widget, SpinnerProps{false, false});
  EXPECT_TRUE(gtk_spinner_get_spinning(GTK_SPINNER(widget)));
  update_spinner(widget, SpinnerActive{false});
  EXPECT_FALSE(gtk_spinner_get_spinning(GTK_SPINNER(widget)));
  GRef<GObject> label = GRef<GObject>::retain(G_OBJECT(gtk_label_new("")));
  // The target is a label, not a spinner. Nothing is expected afterwards; the test passes by
  // returning from the call.
  update_spinner(GTK_WIDGET(label.get()), SpinnerActive{true});
}

TEST(CapabilitySupport, AnswersOfThisToolkit) {
  GtkBackend backend;
  using qor_core::Cap;
  using Level = qor_core::SupportLevel;
  struct Case {
    Cap cap;
    Level level;
  };
  // A value cast from a code past the table names no capability.
  const Cap past_the_table = static_cast<Cap>(qor_core::kCapCount);
  // The last two rows are codes outside the table: the first one past its end, and 200. Both must
  // answer Unsupported instead of reading beyond the table.
  for (const Case& c :
       {Case{Cap::SearchField, Level::Supported}, Case{Cap::ListItem, Level::Supported},
        Case{Cap::DateTimePicker, Level::SupportedWithLimits},
        Case{Cap::CoverSheet, Level::Unsupported}, Case{Cap::Announce, Level::Unsupported},
        Case{Cap::DynamicShortcuts, Level::Unsupported}, Case{Cap::Monitors, Level::Supported},
        Case{Cap::ListSections, Level::SupportedWithLimits},
        Case{past_the_table, Level::Unsupported},
        Case{static_cast<Cap>(200), Level::Unsupported}}) {
    EXPECT_EQ(backend.capability_support(c.cap), c.level) << int(c.cap);
  }
}

// The first call comes before there is any main content, the later ones with content inside a
// window. There are no expectations, so the test passes when each call returns normally.
TEST(Announce, DoesNothingWhereThisGtkCannotAnnounce) {
  GtkBackend backend;
  backend.announce("nothing to show", 0);
  GtkWidget* window = gtk_window_new();
  GtkWidget* content = gtk_label_new("");
  gtk_window_set_child(GTK_WINDOW(window), content);
  backend.set_main_content(content);
  backend.announce("Saved", 1);
  // The explicit length 3 keeps the zero byte and the b; built from the bare literal, the view
  // would end after the a.
  backend.announce(std::string_view("a\0b", 3), 0);
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::backend_lookups_gui_test
