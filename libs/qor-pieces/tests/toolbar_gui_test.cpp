// A page's toolbar item, built through the GTK backend in an application window: the item shows
// in the window's header bar and a click on it runs its handler once. Switching between sections
// whose pages declare the same items keeps the bar's widgets; an item that differs changes alone.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pieces_gui_support.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace toolbar_gui_test {
namespace {

using qor_core::NodeId;

// The first button below `widget` whose label is `label`.
GtkWidget* find_button(GtkWidget* widget, const char* label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && std::string(text) == label) return widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_button(child, label)) return found;
  }
  return nullptr;
}

// The shown button below `widget` whose label is `label`; hidden ones are skipped.
GtkWidget* find_shown_button(GtkWidget* widget, const char* label) {
  if (!gtk_widget_get_visible(widget)) return nullptr;
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    if (text != nullptr && std::string(text) == label) return widget;
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_shown_button(child, label)) return found;
  }
  return nullptr;
}

// Whether the bar shows `label` on the very widget `held` was set to. A widget that replaced it
// is another object even where the allocator gave it the same address, and `held` is empty once
// the old one is gone.
bool shows_held(GtkWidget* header, const char* label, const qor_core::GWeak<GtkWidget>& held) {
  const qor_core::GRef<GtkWidget> widget = held.lock();
  return widget && find_shown_button(header, label) == widget.get();
}

class ToolbarGui : public qor_pieces_test::AppWindowTest {
 protected:
  ToolbarGui() : AppWindowTest("org.qor.PiecesToolbarTest", 400, 300) {}
};

TEST_F(ToolbarGui, APagesToolbarItemShowsInTheHeaderBarAndAClickRunsItsHandlerOnce) {
  auto clicks = std::make_shared<int>(0);
  qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    qor_pieces::Label("Items")
        .toolbar(qor_pieces::ToolbarItem::with_text(qor_core::ElementId{"tb_add"}, "Add")
                     .action(qor::share_fn<void()>([clicks] { ++*clicks; })))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(shell_.window));
  GtkWidget* button = nullptr;
  ASSERT_TRUE(qor_testing::pump_until([&] {
    button = find_button(shell_.header_bar, "Add");
    return button != nullptr;
  })) << "the item reached the header bar";
  g_signal_emit_by_name(button, "clicked");
  ASSERT_TRUE(qor_testing::pump_until([&] { return *clicks > 0; }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(*clicks, 1);
}

class SectionToolbars : public qor_pieces_test::AppWindowTest {
 protected:
  SectionToolbars() : AppWindowTest("org.qor.PiecesSectionToolbarTest", 800, 600) {}
};

TEST_F(SectionToolbars, EqualItemsKeepTheirWidgetsAndAChangedItemChangesAlone) {
  using qor_pieces::NavSection;
  using qor_pieces::SectionValue;
  auto selection = qor_reactive::with_owner(
      owner_, [] { return qor_reactive::Signal<SectionValue>::create(SectionValue("one")); });
  qor_reactive::with_owner(owner_, [&] {
    const auto item = [](const char* id, const char* label) {
      return qor_pieces::ToolbarItem::with_text(qor_core::ElementId{id}, label)
          .action(qor::share_fn<void()>([] {}));
    };
    const auto page = [item](std::string text, const char* edit) {
      return [item, text, edit] {
        return qor_pieces_test::TextLabel(text)
            .toolbar(item("tb_add", "Add"))
            .toolbar(item("tb_edit", edit))
            .into_any();
      };
    };
    qor_pieces::Nav nav(selection);
    nav.routable = false;
    nav = std::move(nav).with_sections(
        {NavSection(SectionValue("one"), "One").page_builder(page("page one", "Edit")),
         NavSection(SectionValue("two"), "Two").page_builder(page("page two", "Edit")),
         NavSection(SectionValue("three"), "Three").page_builder(page("page three", "Rename"))});
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    std::move(nav).build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(shell_.window));

  GtkWidget* header = shell_.header_bar;
  qor_core::GWeak<GtkWidget> add;
  qor_core::GWeak<GtkWidget> edit;
  ASSERT_TRUE(qor_testing::pump_until([&] {
    add.set(find_shown_button(header, "Add"));
    edit.set(find_shown_button(header, "Edit"));
    return add.lock() && edit.lock();
  })) << "section one's items are in the header bar";

  // Section two declares the same items: the bar keeps its widgets.
  selection.set(SectionValue("two"));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return qor_pieces_test::find_widget(shell_.window, [](GtkWidget* w) {
             return GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) &&
                    std::string(gtk_label_get_text(GTK_LABEL(w))) == "page two";
           }) != nullptr;
  })) << "section two is shown";
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return shows_held(header, "Add", add) && shows_held(header, "Edit", edit);
  })) << "section two keeps the bar's widgets";

  // Section three renames one item: only that widget changes, in place. Its bar is built after
  // section two's, so a widget section two replaced late is caught here too.
  selection.set(SectionValue("three"));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return find_shown_button(header, "Rename") != nullptr;
  })) << "section three's item is in the header bar";
  EXPECT_TRUE(shows_held(header, "Add", add));
  EXPECT_TRUE(shows_held(header, "Rename", edit));
  EXPECT_EQ(find_shown_button(header, "Edit"), nullptr);

  // Back to one: the same widgets again.
  selection.set(SectionValue("one"));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return find_shown_button(header, "Edit") != nullptr; }));
  EXPECT_TRUE(shows_held(header, "Add", add));
  EXPECT_TRUE(shows_held(header, "Edit", edit));
}

}  // namespace
}  // namespace toolbar_gui_test
