// A navigation view's search field in a real application window: the field shows as the search
// entry of the window's header bar, what the user types reaches the application's text, and the
// find command puts the keyboard focus in it.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace nav_search_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using GuiLabel = qor_pieces_test::TextLabel;
using qor_pieces_test::find_widget;

// Puts a one-section navigation view with a search field into a real GTK window and follows the
// search text and the keyboard focus through it. The query signal is bound to the field, so what
// is typed into the widget must turn up in the signal. GTK does its work in the main loop, so what
// depends on it is awaited with pump_until. The steps build on one another: the entry found first
// is the widget the later steps type into and look for the focus in.
class NavSearchGui : public qor_pieces_test::AppWindowTest {
 protected:
  NavSearchGui() : AppWindowTest("org.qor.NavSearchTest", 800, 600) {}
};

TEST_F(NavSearchGui, TheFieldShowsTypingReachesTheApplicationAndFindFocusesIt) {
  // The signal is made in a with_owner call of its own and handed out, because the test reads it
  // long after the building lambda below has returned.
  auto query = qor_reactive::with_owner(
      owner_, [] { return qor_reactive::Signal<std::string>::create(std::string()); });
  qor_reactive::with_owner(owner_, [&] {
    auto selection = qor_reactive::Signal<SectionValue>::create(SectionValue("welcome"));
    qor_pieces::NavSearchOptions search;
    search.search_text = qor_reactive::Binding<std::string>::from_signal(query);
    search.search_prompt_text = qor_pieces::Source<std::string>("Find sections");
    Nav nav(selection);
    nav.routable = false;
    // The chain consumes the nav as an rvalue and its result is assigned back to the same
    // variable. The search options are moved in here, so they must be complete before this
    // statement.
    nav = std::move(nav)
              .with_sections({NavSection(SectionValue("welcome"), "Welcome").page_builder([] {
                return GuiLabel("page welcome").into_any();
              })})
              .searchable(std::move(search));
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    std::move(nav).build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(shell_.window));

  GtkWidget* entry = nullptr;
  // This must be an ASSERT: the calls below use the entry, and without one they would be given a
  // null pointer.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    entry = find_widget(shell_.window, [](GtkWidget* w) { return GTK_IS_SEARCH_ENTRY(w); });
    return entry != nullptr;
  })) << "the nav's search field is on screen";
  const char* placeholder = nullptr;
  g_object_get(entry, "placeholder-text", &placeholder, nullptr);
  EXPECT_STREQ(placeholder, "Find sections");
  // g_object_get hands out a fresh copy of a string property, so the caller frees it. The cast is
  // needed because g_free takes a pointer to non-const.
  g_free(const_cast<char*>(placeholder));

  // GtkSearchEntry can hold back its search signal for a moment after a change, so the query is
  // polled instead of being compared at once.
  gtk_editable_set_text(GTK_EDITABLE(entry), "items");
  EXPECT_TRUE(qor_testing::pump_until([&] { return query.get_untracked() == "items"; }))
      << "typing reaches the application's text";

  // The find command: the keyboard focus goes into the field.
  GtkWidget* elsewhere = find_widget(shell_.window, [](GtkWidget* w) {
    return GTK_IS_LIST_BOX(w) && gtk_widget_get_focusable(w);
  });
  // The focus is first moved away, so that the last check cannot pass on a focus the field already
  // had. Without a focusable list box this step is skipped.
  if (elsewhere != nullptr) gtk_widget_grab_focus(elsewhere);
  qor_core::apply_current_window_entry();
  EXPECT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(shell_.window));
    // The focus widget of a GTK entry is normally the text widget inside it, so a descendant of
    // the entry counts as well as the entry itself.
    return focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry));
  })) << "the find command focuses the field";
}

}  // namespace
}  // namespace nav_search_gui_test
