// A padded, framed column with a Show, built through the GTK backend: the widgets land where the
// tree's layout puts them, and the Show's branch goes away with its widget; a Show that keeps its
// hidden branch keeps its widget out of layout, focus and automation until it comes back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pieces_gui_support.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_testing/gui_environment.hpp"

namespace pieces_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::NodeModifier;

// A leaf piece that shows a fixed text in a native label, used where a test needs a widget it can
// find and measure.
class GuiLabel : public qor_pieces::Decoratable<GuiLabel> {
 public:
  explicit GuiLabel(std::string text) : text_(std::move(text)) {}
  // Callable only on an rvalue, because it moves the text into the props; a piece is used up by
  // its build.
  NodeId build(NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

class PiecesGui : public qor_pieces_test::GtkTreeTest {
 protected:
  // The window takes the tree's size as its default size. No event sink is set, so these tests
  // change state through signals, not through native events.
  PiecesGui() : GtkTreeTest({.size_window = true, .native_events = false}) {}

  // The widget's allocation in the window's content.
  graphene_rect_t bounds(GtkWidget* widget) {
    graphene_rect_t rect;
    // Fails when the two widgets share no common ancestor. The rectangle of -1s then keeps a wait
    // for a positive height going instead of reading unset memory.
    if (!gtk_widget_compute_bounds(widget, content_, &rect))
      graphene_rect_init(&rect, -1, -1, -1, -1);
    return rect;
  }
};

// Checks the widgets' real allocations against the tree's layout, then that a Show without
// keep_hidden_branch() takes its widget out of the window when it turns off.
TEST_F(PiecesGui, APaddedFramedColumnWithAShowPlacesItsWidgets) {
  auto shown = qor_reactive::Signal<bool>::create(true);
  // Filled in by the modifiers while the pieces build, so they name nodes only after build() has
  // returned. The first modifier receives the label's own node, not the padding around it.
  NodeId first, second;
  const NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  qor_pieces::vstack(
      4.0, qor_pieces::CrossAlignment::Start,
      GuiLabel("First").padding(10.0).push_inner(NodeModifier([&](NodeId n) { first = n; })),
      qor_pieces::Show::of([shown] { return shown.get(); },
                           [&second] {
                             return GuiLabel("Second")
                                 .push_inner(NodeModifier([&second](NodeId n) { second = n; }))
                                 .into_any();
                           }))
      .padding(8.0)
      .frame(qor_pieces::FrameSpec{300.0, 200.0})
      .build(root);
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* first_widget = widget_of(first);
  GtkWidget* second_widget = widget_of(second);
  ASSERT_NE(first_widget, nullptr);
  ASSERT_NE(second_widget, nullptr);
  // GTK allocates widgets while its main loop runs, so right after presenting the window the
  // widths can still be 0 and the bounds would mean nothing.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return gtk_widget_get_width(first_widget) > 0 && gtk_widget_get_width(second_widget) > 0;
  }));

  const graphene_rect_t a = bounds(first_widget);
  const graphene_rect_t b = bounds(second_widget);
  const qor_core::Rect first_frame = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeLayout(tree).frame(first); });
  // Frame at the origin, column padded by 8, label padded by 10.
  EXPECT_FLOAT_EQ(a.origin.x, 18);
  EXPECT_FLOAT_EQ(a.origin.y, 18);
  EXPECT_FLOAT_EQ(a.size.width, static_cast<float>(first_frame.width));
  EXPECT_FLOAT_EQ(a.size.height, static_cast<float>(first_frame.height));
  // The Show's branch follows the padded label after the column's spacing.
  EXPECT_FLOAT_EQ(b.origin.x, 8);
  // The 10 is the label's lower padding and the 4 the column's spacing. A label 20 high would end
  // at 18 + 20 = 38 and put the second one at 52.
  EXPECT_FLOAT_EQ(b.origin.y, a.origin.y + a.size.height + 10 + 4);

  // The tree gives up its widget when the branch goes. This reference keeps the pointer valid for
  // the parent check that follows.
  const auto held = qor_core::GRef<GtkWidget>::retain(second_widget);
  shown.set(false);
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return gtk_widget_get_parent(second_widget) == nullptr; }));
}

// A change as the program makes one: in a batch, its layout after it.
void change(const std::function<void()>& make) {
  // The layout comes second so that it sees what the effects of the batch built, hid or showed.
  qor_reactive::batch(make);
  qor_core::relayout();
}

// The focus a Tab from the window's start lands on: inside `widget` or not.
bool tab_reaches(GtkWidget* window, GtkWidget* widget) {
  // Without clearing the focus first, Tab would move on from the widget focused last, and the
  // result would depend on earlier calls.
  gtk_window_set_focus(GTK_WINDOW(window), nullptr);
  gtk_widget_child_focus(window, GTK_DIR_TAB_FORWARD);
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // An entry passes its focus to an inner text widget, so a descendant counts as well. The
  // equality test is needed because a widget is not its own ancestor.
  return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

// Takes one kept branch through shown, hidden, shown again and hidden once more, and then removes
// the whole Show. The same entry pointer is followed throughout, which proves that the widget is
// kept and not replaced.
TEST_F(PiecesGui, AKeptBranchStaysBuiltWhileHiddenAndGoesWithTheShow) {
  auto shown = qor_reactive::Signal<bool>::create(true);
  auto text = qor_reactive::Signal<std::string>::create("draft");
  int builds = 0;
  NodeId field, none, after;
  const NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  // The column gets an owner of its own, so the test can end its effects while the fixture's owner
  // lives on until TearDown.
  const qor_reactive::OwnerKey column_owner =
      qor_reactive::with_owner(owner_, [] { return qor_reactive::create_child_owner(); });
  const NodeId column = qor_reactive::with_owner(column_owner, [&] {
    return qor_pieces::vstack(
               4.0, qor_pieces::CrossAlignment::Start,
               qor_pieces::Show::of(
                   [shown] { return shown.get(); },
                   [&, text] {
                     // Counts the runs of the branch's builder; it must still be 1 after the
                     // branch has been hidden and shown again.
                     ++builds;
                     return qor_pieces::TextField(text)
                         .push_inner(NodeModifier([&field](NodeId n) { field = n; }))
                         .id(qor_core::ElementId{"kept_field"})
                         .into_any();
                   },
                   [&none] {
                     return GuiLabel("None")
                         .push_inner(NodeModifier([&none](NodeId n) { none = n; }))
                         .into_any();
                   })
                   .keep_hidden_branch(),
               GuiLabel("After").push_inner(NodeModifier([&after](NodeId n) { after = n; })))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* entry = widget_of(field);
  GtkWidget* after_label = widget_of(after);
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  ASSERT_NE(after_label, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(entry) > 0; }));
  // The 4 is the column's spacing. The position is stored because the label must return to exactly
  // this place once the branch shows again.
  const float below_entry = bounds(entry).origin.y + bounds(entry).size.height + 4;
  EXPECT_FLOAT_EQ(bounds(after_label).origin.y, below_entry);
  EXPECT_TRUE(tab_reaches(window_, entry));
  qor_script::AutomationHost& automation = qor_script::tree_automation_host();
  EXPECT_TRUE(automation.frame(field).has_value());
  EXPECT_EQ(automation.find_by_element_id("kept_field"), std::optional<NodeId>(field));

  // Hidden: still built, but out of the layout, the focus chain and automation.
  change([&] { shown.set(false); });
  ASSERT_TRUE(qor_testing::pump_until([&] { return !gtk_widget_get_visible(entry); }));
  // Looked up only after the switch, when the other branch has been built and its modifier has set
  // the id.
  GtkWidget* none_label = widget_of(none);
  ASSERT_NE(none_label, nullptr);
  // The node still has its widget, and the widget still has a parent: hiding unmaps it but does
  // not detach it.
  EXPECT_EQ(widget_of(field), entry);
  EXPECT_NE(gtk_widget_get_parent(entry), nullptr);
  EXPECT_FALSE(gtk_widget_get_mapped(entry));
  // Polled because the new allocation arrives with a later turn of the main loop. The height test
  // keeps an unallocated label from passing by chance.
  EXPECT_TRUE(qor_testing::pump_until([&] {
    const graphene_rect_t top = bounds(none_label);
    return top.size.height > 0 &&
           bounds(after_label).origin.y == top.origin.y + top.size.height + 4;
  })) << "the hidden branch takes no room";
  EXPECT_FALSE(tab_reaches(window_, entry));
  EXPECT_FALSE(automation.frame(field).has_value());
  EXPECT_FALSE(automation.find_by_element_id("kept_field").has_value())
      << "nothing to type into or tap";
  EXPECT_TRUE(automation.frame(none).has_value());
  // Its effects still run.
  text.set("changed while hidden");
  // The entry takes the new text while unmapped, so it is up to date the moment it shows again.
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "changed while hidden";
  }));

  // Shown again: the same widget, not built again, back in its place.
  change([&] { shown.set(true); });
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(entry); }));
  EXPECT_EQ(widget_of(field), entry);
  EXPECT_EQ(builds, 1);
  // The other branch is kept in the same way: its label still exists but is invisible.
  EXPECT_FALSE(gtk_widget_get_visible(none_label));
  // Compares with the position stored before the first hiding, so any room still held for the
  // other branch would show up here.
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return bounds(after_label).origin.y == below_entry; }));
  EXPECT_TRUE(tab_reaches(window_, entry));
  EXPECT_TRUE(automation.frame(field).has_value());
  EXPECT_EQ(automation.find_by_element_id("kept_field"), std::optional<NodeId>(field));
  EXPECT_FALSE(automation.frame(none).has_value());

  // The Show goes, and its hidden branch with it.
  change([&] { shown.set(false); });
  // Hides the branch again first, so that the removal below meets one that is built but not shown.
  ASSERT_TRUE(qor_testing::pump_until([&] { return !gtk_widget_get_visible(entry); }));
  // The entry's text is read after its node is gone, which needs a reference of the test's own.
  const auto held = qor_core::GRef<GtkWidget>::retain(entry);
  // Disposing the owner ends the effects, while detaching removes the nodes and their widgets; the
  // test does both, with the effects first.
  qor_reactive::dispose_owner(column_owner);
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(column); });
  qor_core::relayout();
  EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_parent(entry) == nullptr; }));
  text.set("after the Show");
  // The condition is never true, so this just runs the main loop for 20 ms. An effect still alive
  // would have time to write the new text into the entry.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "changed while hidden")
      << "the hidden branch's effects stopped";
}

// What a kept hidden branch builds while hidden (here a Show inside it turning on) stays hidden,
// out of automation's reach, until the branch shows again.
TEST_F(PiecesGui, WhatAKeptBranchBuildsWhileHiddenShowsOnlyWithIt) {
  // The outer Show keeps its hidden branch and the inner one does not. The inner one starts off,
  // so no label exists until extra turns on.
  auto shown = qor_reactive::Signal<bool>::create(true);
  auto extra = qor_reactive::Signal<bool>::create(false);
  NodeId added;
  const NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  qor_reactive::with_owner(owner_, [&] {
    qor_pieces::Show::of([shown] { return shown.get(); },
                         [extra, &added] {
                           return qor_pieces::Show::of(
                                      [extra] { return extra.get(); },
                                      [&added] {
                                        return GuiLabel("Added")
                                            .push_inner(NodeModifier([&added](NodeId n) {
                                              // Set only when the inner branch builds, which is
                                              // after this build has returned; the variable must
                                              // therefore outlive the Show.
                                              added = n;
                                            }))
                                            .id(qor_core::ElementId{"kept_added"})
                                            .into_any();
                                      })
                               .into_any();
                         })
        .keep_hidden_branch()
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  // The order matters: the outer branch is hidden before the inner one turns on, so the label is
  // created under a parent that is already hidden.
  change([&] { shown.set(false); });
  change([&] { extra.set(true); });
  GtkWidget* label = widget_of(added);
  ASSERT_NE(label, nullptr);
  qor_script::AutomationHost& automation = qor_script::tree_automation_host();
  // Gives GTK time to map the label, so that the checks below don't pass merely because nothing
  // has been processed yet.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(20));
  // Unlike gtk_widget_get_visible(), this takes the ancestors into account. The label's own flag
  // may be set while a hidden ancestor keeps it off the screen.
  EXPECT_FALSE(gtk_widget_is_visible(label));
  EXPECT_FALSE(automation.find_by_element_id("kept_added").has_value());
  EXPECT_FALSE(automation.frame(added).has_value());

  // Only the outer signal changes; the label built in the meantime must appear without the inner
  // Show being switched again.
  change([&] { shown.set(true); });
  EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(label); }));
  EXPECT_EQ(automation.find_by_element_id("kept_added"), std::optional<NodeId>(added));
  EXPECT_TRUE(automation.frame(added).has_value());
}

}  // namespace
}  // namespace pieces_gui_test
