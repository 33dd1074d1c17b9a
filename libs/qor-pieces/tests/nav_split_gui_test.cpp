// The navigation split view on the GTK backend: a row chosen in the native sidebar list shows its
// section (the one left is kept hidden), and a tabbed view retitles its tabs when a section is
// renamed.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace nav_split_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;

using GuiLabel = qor_pieces_test::TextLabel;
using qor_pieces_test::find_widget;
using qor_pieces_test::shows_label;

// Both signals are created under `owner_` in SetUp; `nav()` wires them into a navigation view, and
// `build_nav()` must run before a test searches `content_` for widgets.
class NavSplitGui : public qor_pieces_test::GtkTreeTest {
 protected:
  NavSplitGui() : GtkTreeTest({.width = 900, .height = 600, .size_window = true}) {}

  void SetUp() override {
    GtkTreeTest::SetUp();
    selection = qor_reactive::with_owner(
        owner_, [] { return qor_reactive::Signal<SectionValue>::create(SectionValue("welcome")); });
    names = qor_reactive::with_owner(owner_, [] {
      return qor_reactive::Signal<std::vector<std::string>>::create(
          std::vector<std::string>{"Welcome", "Items", "Settings"});
    });
  }
  Nav nav() {
    Nav n(selection);
    n.routable = false;
    // The signal handle is captured by copy, so the closure doesn't depend on the fixture's
    // `this`. Reading it with `get()` inside the closure subscribes the section list, which is how
    // a later `names.set` reaches the built view.
    n = std::move(n).dynamic_sections(qor::share_fn<std::vector<NavSection>()>([names = names] {
      const std::vector<std::string> titles = names.get();
      // Keys stay fixed while titles come from the signal, so a rename changes a section's title
      // and not its identity. Titles are indexed by key position, so `names` must hold at least
      // three entries.
      const std::vector<std::string> keys{"welcome", "items", "settings"};
      std::vector<NavSection> out;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string key = keys[i];
        // The page text is made from the key, not the title: "page items" stays the same after a
        // rename and can't be confused with the row label "Items".
        out.push_back(NavSection(SectionValue(key), titles[i]).page_builder([key] {
          return GuiLabel("page " + key).into_any();
        }));
      }
      return out;
    }));
    return n;
  }
  // Builds under `owner_` at the tree's root, then lays out and presents the window. Presenting
  // matters because `gtk_widget_is_drawable` is true only for widgets that are visible and mapped.
  NodeId build_nav(Nav n) {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    const NodeId node = qor_reactive::with_owner(owner_, [&] { return std::move(n).build(root); });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(window_));
    return node;
  }

  // Matches the whole text and also finds labels that are out of sight, so a non-null result says
  // that the widget exists, not that it is shown.
  GtkWidget* label_widget(const std::string& text) const {
    return find_widget(content_, [&](GtkWidget* w) {
      return GTK_IS_LABEL(w) && text == gtk_label_get_text(GTK_LABEL(w));
    });
  }

  qor_reactive::Signal<SectionValue> selection;
  qor_reactive::Signal<std::vector<std::string>> names;
};

TEST_F(NavSplitGui, ARowChosenInTheNativeListShowsItsSection) {
  build_nav(nav());
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page welcome"); }));
  GtkWidget* list = find_widget(content_, [](GtkWidget* w) {
    return GTK_IS_LIST_BOX(w) && gtk_widget_has_css_class(w, "navigation-sidebar");
  });
  ASSERT_NE(list, nullptr);
  // Row 1 is "items", the second key. Selecting through GTK makes the list box emit its own
  // selection signal, so the change travels from the native widget to `selection`.
  gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 1));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "page items"); }));
  EXPECT_EQ(selection.get_untracked().key(), "items");
  // Welcome's page is kept, out of sight, and comes back as the same widgets.
  GtkWidget* welcome = label_widget("page welcome");
  ASSERT_NE(welcome, nullptr);
  EXPECT_FALSE(gtk_widget_is_drawable(welcome));
  gtk_list_box_select_row(GTK_LIST_BOX(list), gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0));
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_is_drawable(welcome); }));
  // Comparing pointers tells a page that was kept from one rebuilt with the same text.
  EXPECT_EQ(label_widget("page welcome"), welcome);
  EXPECT_FALSE(gtk_widget_is_drawable(label_widget("page items")));
}

TEST_F(NavSplitGui, ATabbedViewRetitlesItsTabsOnARename) {
  Nav n = nav();
  n.presentation = qor_pieces::NavPresentation::Tabs;
  n.tab_bar = qor_core::NavTabBar{"New", "", false};
  build_nav(std::move(n));
  GtkWidget* tabs = find_widget(content_, [](GtkWidget* w) { return ADW_IS_TAB_VIEW(w); });
  ASSERT_NE(tabs, nullptr);
  AdwTabView* view = ADW_TAB_VIEW(tabs);
  // Reads the titles from the view on each call, in page order, so the same lambda serves for
  // polling and for the final checks.
  auto titles = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < adw_tab_view_get_n_pages(view); ++i) {
      out.emplace_back(adw_tab_page_get_title(adw_tab_view_get_nth_page(view, i)));
    }
    return out;
  };
  ASSERT_TRUE(qor_testing::pump_until([&] { return titles().size() == 3; }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Welcome", "Items", "Settings"}));
  // Only the middle title differs. The wait watches index 1, and the full comparison afterwards
  // shows that the neighbours kept their titles and that there are still three tabs.
  names.set({"Welcome", "Things", "Settings"});
  ASSERT_TRUE(qor_testing::pump_until([&] { return titles()[1] == "Things"; }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Welcome", "Things", "Settings"}));
}

}  // namespace
}  // namespace nav_split_gui_test
