/*
 * Checks how menus, header and toolbar items, and drag and drop registrations on tree nodes turn
 * into backend calls and stored state. The fixture puts a short chain under the root in which only
 * the middle node has a widget, so the tests can tell an operation that looks further down for a
 * widget from one that needs the node's own. Work on the tree runs in closures passed to tree();
 * the tests then compare the lines recorded in calls() and log and read back menus and element
 * ids. Those lines contain node keys, so the order in which nodes are created matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_core/tree_structure.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace tree_menus_test {
namespace {

using qor_core::DragPayloadProvider;
using qor_core::DropAction;
using qor_core::DropEvent;
using qor_core::DropOffer;
using qor_core::DropTargetSpec;
using qor_core::ItemSpec;
using qor_core::ItemSpecList;
using qor_core::MenuItem;
using qor_core::NodeId;
using qor_core::ToolbarOp;
using qor_core::TransferItem;
using qor_core::Tree;
using Calls = std::vector<std::string>;
using Items = std::vector<MenuItem>;
using Ids = std::vector<std::string>;

MenuItem action(std::string label, std::optional<std::string> id = std::nullopt) {
  qor_core::menu::Action a;
  a.label = std::move(label);
  a.element_id = std::move(id);
  return MenuItem{a};
}

MenuItem submenu(std::string label, Items entries) {
  return MenuItem{qor_core::menu::Submenu{std::move(label), std::move(entries), std::nullopt}};
}

// Slots are handed out in creation order after the root's 1v1, so decorator is 2v1, button 3v1 and
// inside 4v1, and the first node a test adds gets slot 5. The expected call lines depend on this.
class TreeMenus : public qor_core_test::TreeFixture {
 protected:
  // A widgetless decorator under the root holding a button, which holds a widgetless node.
  void SetUp() override {
    TreeFixture::SetUp();
    decorator = plain();
    button = native("qor.button");
    inside = plain();
    append(root(), decorator);
    append(decorator, button);
    append(button, inside);
    // Drops what the set-up itself recorded, so each test compares only the calls it causes.
    clear_calls();
  }

  Items menu_for(NodeId node) {
    auto builder = tree([&](Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(node); });
    if (!builder) return {action("<none>")};
    return (*builder)(0, 0);
  }
  Ids element_ids() {
    return tree([](Tree& t) { return qor_core::TreeElementIds(t).element_ids(); });
  }

  NodeId decorator;
  NodeId button;
  NodeId inside;
};

TEST_F(TreeMenus, AMenuOnAWidgetlessDecoratorIsShownByTheWidgetBelowIt) {
  const Items items = {action("Copy"), action("Paste")};
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(decorator, items); });
  // One call, for 3v1 with 2 items, although the menu was set on 2v1. The lookups below find it
  // from the decorator down, while the root, which lies above, gets none.
  EXPECT_EQ(calls(), Calls{"context-menu 3v1 3v1 2"});
  for (NodeId node : {decorator, button, inside}) EXPECT_EQ(menu_for(node), items);
  EXPECT_EQ(menu_for(root()), Items{action("<none>")});
}

// The nodes become group 5v1, empty 6v1 and label 7v1. The search finds no widget in empty and
// goes on to its sibling, so the backend sees 7v1 with 1 item.
TEST_F(TreeMenus, TheTargetIsTheFirstNativeViewInChildOrder) {
  NodeId group = plain();
  NodeId empty = plain();
  NodeId label = native("qor.label");
  append(root(), group);
  append(group, empty);
  append(group, label);
  clear_calls();
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(group, {action("Open")}); });
  EXPECT_EQ(calls(), Calls{"context-menu 7v1 7v1 1"});
  for (NodeId node : {group, empty, label}) EXPECT_EQ(menu_for(node), Items{action("Open")});
}

TEST_F(TreeMenus, AMenuOnASubtreeWithoutNativeViewsIsDroppedWithAWarning) {
  NodeId lonely = plain();
  append(root(), lonely);
  NodeId stale = plain();
  // Detaching also works on a node that was never appended, and leaves a key that no longer names
  // a live node.
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(stale); });
  clear_calls();
  log->clear();
  auto builder =
      qor::share_fn<Items(double, double)>([](double, double) { return Items{action("Built")}; });
  // The stale key takes the same path as the live node without widgets: a warning and no call. A
  // dropped menu must not leave its item ids behind either, so "lost" is absent from the collected
  // ids.
  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).context_menu(lonely, {action("Lost", "lost")});
    qor_core::TreeHandlers(t).context_menu_fn(lonely, builder);
    qor_core::TreeHandlers(t).context_menu(stale, {action("Lost")});
  });
  EXPECT_EQ(
      log->lines(),
      (Calls{"WARN  qor_core::tree: context_menu on a subtree with no native view — menu dropped",
             "WARN  qor_core::tree: context_menu_fn on a subtree with no native view — menu "
             "dropped",
             "WARN  qor_core::tree: context_menu on a subtree with no native view — menu "
             "dropped"}));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(element_ids(), Ids{});
  EXPECT_EQ(menu_for(lonely), Items{action("<none>")});
  EXPECT_EQ(builder.use_count(), 1);  // the tree kept no reference
}

// Every run of a static menu's builder gives a fresh list, so a caller that edits its result
// changes neither the stored menu nor the next result.
TEST_F(TreeMenus, AStaticMenuAnswersEqualIndependentCopies) {
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(button, {action("Copy")}); });
  auto builder = tree([&](Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(inside); });
  ASSERT_TRUE(builder);
  Items first = (*builder)(0, 0);
  first.push_back(action("Changed"));
  EXPECT_EQ((*builder)(0, 0), Items{action("Copy")});
}

TEST_F(TreeMenus, ABuilderIsSharedAndALaterMenuReplacesTheEarlierOne) {
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(decorator, {action("Old")}); });
  auto builder =
      qor::share_fn<Items(double, double)>([](double, double) { return Items{action("Built")}; });
  clear_calls();
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu_fn(decorator, builder); });
  // Unlike the static form, this line has no item count, because the items exist only once the
  // builder runs.
  EXPECT_EQ(calls(), Calls{"context-menu-fn 3v1 3v1"});
  auto found = tree([&](Tree& t) { return qor_core::TreeHandlers(t).context_menu_for(inside); });
  // Equal pointers show that the lookup returns the very function that was passed in, not a
  // wrapper or a copy.
  EXPECT_EQ(found.get(), builder.get());
  EXPECT_EQ(menu_for(decorator), Items{action("Built")});

  // An own menu on the button replaces the button's entry; the decorator keeps the builder.
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(button, {action("Own")}); });
  EXPECT_EQ(menu_for(inside), Items{action("Own")});
  EXPECT_EQ(menu_for(decorator), Items{action("Built")});
}

TEST_F(TreeMenus, MenusGoWithTheirNodes) {
  tree([&](Tree& t) { qor_core::TreeHandlers(t).context_menu(decorator, {action("Copy")}); });
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(decorator); });
  tree([&](Tree& t) {
    // The menu was held for the decorator and for the button that shows it, so detaching the
    // decorator has to clear the entries of its whole subtree.
    EXPECT_TRUE(tree_data(t).context_menus.empty());
    EXPECT_FALSE(qor_core::TreeHandlers(t).context_menu_for(button));
  });
}

// Ids come back sorted and without duplicates: ":file.new" and "file.new" give one entry,
// "::edit.undo" loses both colons, and "find" is reached three submenus down. Items without an id
// add nothing.
TEST_F(TreeMenus, ItemIdsAreCollectedWithoutLeadingColonsFromEveryDepth) {
  const Items bar = {
      action("New", ":file.new"),
      action("Again", "file.new"),
      action("Plain"),
      MenuItem{qor_core::menu::Separator{}},
      submenu("Edit", {action("Undo", "::edit.undo"),
                       submenu("Deeper", {submenu("Deepest", {action("Find", "find")})})}),
  };
  tree([&](Tree& t) { qor_core::TreeMenus(t).set_menu_bar(bar); });
  // The 5 counts top-level entries, including the separator but not the nested items.
  EXPECT_EQ(calls(), Calls{"menu-bar 5"});
  EXPECT_EQ(element_ids(), (Ids{"edit.undo", "file.new", "find"}));

  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).context_menu(button, {action("Share", ":share")});
  });
  // Ids from a context menu join those of the menu bar instead of replacing them.
  EXPECT_EQ(element_ids(), (Ids{"edit.undo", "file.new", "find", "share"}));
}

ItemSpec item(std::string id) {
  ItemSpec spec;
  spec.id = std::move(id);
  return spec;
}

TEST_F(TreeMenus, HeaderItemsNeedALiveWindowRootWithAWidget) {
  const std::vector<ToolbarOp> ops = {qor_core::toolbar_op::Insert{item(":find"), 0},
                                      qor_core::toolbar_op::Remove{"old"}};
  NodeId stale = plain();
  tree([&](Tree& t) { qor_core::TreeStructure(t).detach(stale); });
  clear_calls();
  // A stale key and a node that is not a window root are both refused before the backend is
  // called, and the id in the refused Insert is not collected.
  EXPECT_FALSE(tree([&](Tree& t) { return qor_core::TreeMenus(t).set_header_items(stale, ops); }));
  EXPECT_FALSE(
      tree([&](Tree& t) { return qor_core::TreeMenus(t).set_header_items(decorator, ops); }));
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(element_ids(), Ids{});

  EXPECT_TRUE(tree([&](Tree& t) {
    return qor_core::TreeMenus(t).set_header_items(qor_core::TreeStructure(t).root(), ops);
  }));
  // The backend now reports failure. The call is still made and recorded, but its answer becomes
  // the result.
  script().header_items_applied = false;
  EXPECT_FALSE(tree([&](Tree& t) {
    return qor_core::TreeMenus(t).set_header_items(qor_core::TreeStructure(t).root(), ops);
  }));
  EXPECT_EQ(calls(), (Calls{"header-items 1v1 2", "header-items 1v1 2"}));
  EXPECT_EQ(element_ids(), Ids{"find"});
}

TEST_F(TreeMenus, ToolbarItemsGoToTheNodesWidget) {
  const ItemSpecList list({item("a"), item("b")});
  EXPECT_TRUE(
      tree([&](Tree& t) { return qor_core::TreeMenus(t).update_toolbar_items(button, list); }));
  // There is no search for a widget further down here: the decorator is refused although the
  // button below it has one.
  EXPECT_FALSE(
      tree([&](Tree& t) { return qor_core::TreeMenus(t).update_toolbar_items(decorator, list); }));
  EXPECT_EQ(calls(), Calls{"toolbar-items 3v1 2"});
}

TEST_F(TreeMenus, DragAndDropNeedTheNodesOwnWidgetAndReleaseWhatTheyDoNotUse) {
  auto on_drop = qor::share_fn<DropAction(const DropEvent&)>(
      [](const DropEvent&) { return DropAction::Copy; });
  auto accept = qor::share_fn<DropAction(const DropOffer&)>(
      [](const DropOffer&) { return DropAction::Copy; });
  // Weak pointers are taken before the moves below, so they can show whether anything still owns
  // the functions afterwards.
  std::weak_ptr<const std::function<DropAction(const DropEvent&)>> drop_alive = on_drop;
  std::weak_ptr<const std::function<DropAction(const DropOffer&)>> hover_alive = accept;
  DragPayloadProvider provider =
      qor::share_fn<std::optional<std::vector<TransferItem>>(double, double)>(
          [](double, double) { return std::nullopt; });
  std::weak_ptr<const std::function<std::optional<std::vector<TransferItem>>(double, double)>>
      provider_alive = provider;
  log->clear();
  tree([&](Tree& t) {
    qor_core::TreeHandlers(t).install_drop_target(
        decorator, DropTargetSpec{{"text/plain"}, std::move(accept), std::move(on_drop)});
    qor_core::TreeHandlers(t).install_drag_source(decorator, std::move(provider));
  });
  // The decorator has no widget of its own, so nothing may be kept: all three functions are
  // already destroyed. In contrast to a dropped menu, this happens without a warning.
  EXPECT_TRUE(drop_alive.expired());
  EXPECT_TRUE(hover_alive.expired());
  EXPECT_TRUE(provider_alive.expired());
  EXPECT_TRUE(log->lines().empty());
  EXPECT_TRUE(calls().empty());

  tree([&](Tree& t) {
    // An empty spec and an empty provider still reach the backend; what counts is that the button
    // has a widget.
    qor_core::TreeHandlers(t).install_drop_target(button, DropTargetSpec{});
    qor_core::TreeHandlers(t).install_drag_source(button, DragPayloadProvider{});
  });
  EXPECT_EQ(calls(), (Calls{"drop-target 3v1", "drag-source 3v1"}));
}

}  // namespace
}  // namespace tree_menus_test
