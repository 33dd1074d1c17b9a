// Toolbar rebuild: the minimal difference, stable ids, duplicates, batching of declarations and
// the handler road of a used item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_core/commands.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/toolbar_rebuild.hpp"
#include "qor_reactive/batch.hpp"
#include "toolbar/toolbar_state.hpp"
#include "tree_test_support.hpp"

namespace toolbar_rebuild_test {
namespace {

using qor_core::ItemPatch;
using qor_core::ItemSpec;
using qor_core::ToolbarOp;
namespace item = qor_core::item;
namespace patch = qor_core::patch;
namespace op = qor_core::toolbar_op;

// The fallback label is read from spec.id, because id has already been moved from by then.
ItemSpec button(std::string id, std::string label = "") {
  ItemSpec spec;
  spec.id = std::move(id);
  spec.label = label.empty() ? spec.id : std::move(label);
  spec.kind = item::Button{};
  return spec;
}

// Differs from a button only in its kind, so two toggles with one id differ in nothing but their
// state, which the diff can express as a patch.
ItemSpec toggle(std::string id, bool on) {
  ItemSpec spec = button(std::move(id));
  spec.kind = item::Toggle{on};
  return spec;
}

// Labels equal the ids, so two bars made here differ only in which items they hold and in what
// order.
std::vector<ItemSpec> bar(std::initializer_list<const char*> ids) {
  std::vector<ItemSpec> items;
  for (const char* id : ids) items.push_back(button(id));
  return items;
}

// The items kept in place are a longest run that has the same order in both bars; the others are
// removed by id and inserted again. Removals come first, in the old order, and each insert index
// counts in the bar as built so far. For "reversed" only a stays: removing b and c leaves [a], c
// at 0 gives [c, a], and b at 1 gives [c, b, a].
TEST(ToolbarDiff, KeepsTheLongestOrderedRunAndPatchesTheRest) {
  ItemSpec relabeled = button("b", "Bee");
  relabeled.tooltip = "tip";
  ItemSpec disabled = button("a");
  disabled.enabled = false;
  // No patch is expected for a changed icon, so the item is taken out and put back whole, at the
  // same index.
  ItemSpec reshaped = button("b");
  reshaped.icon = qor_core::ItemIcon{std::string("edit")};
  struct Case {
    const char* name;
    std::vector<ItemSpec> old_bar, new_bar;
    std::vector<ToolbarOp> operations;
    std::vector<ItemPatch> patches;
  } cases[] = {
      {"rotation",
       bar({"a", "b", "c"}),
       bar({"c", "a", "b"}),
       {op::Remove{"c"}, op::Insert{button("c"), 0}},
       {}},
      {"label only",
       bar({"a", "b"}),
       {button("a"), relabeled},
       {},
       {patch::Label{"b", "Bee", "tip"}}},
      {"enabled only", bar({"a"}), {disabled}, {}, {patch::Enabled{"a", false}}},
      {"shape change",
       bar({"a", "b"}),
       {button("a"), reshaped},
       {op::Remove{"b"}, op::Insert{reshaped, 1}},
       {}},
      {"toggle state", {toggle("t", false)}, {toggle("t", true)}, {}, {patch::Active{"t", true}}},
      {"insertion", bar({"a", "b"}), bar({"a", "x", "b"}), {op::Insert{button("x"), 1}}, {}},
      {"removal", bar({"a", "b", "c"}), bar({"a", "c"}), {op::Remove{"b"}}, {}},
      {"unchanged", bar({"a", "b"}), bar({"a", "b"}), {}, {}},
      {"from nothing", {}, bar({"a"}), {op::Insert{button("a"), 0}}, {}},
      {"reversed",
       bar({"a", "b", "c"}),
       bar({"c", "b", "a"}),
       {op::Remove{"b"}, op::Remove{"c"}, op::Insert{button("c"), 0}, op::Insert{button("b"), 1}},
       {}},
  };
  for (const Case& c : cases) {
    qor_core::ToolbarDiff diff = qor_core::diff_toolbar(c.old_bar, c.new_bar);
    EXPECT_EQ(diff.operations, c.operations) << c.name;
    EXPECT_EQ(diff.patches, c.patches) << c.name;
  }
}

// One item differs in four fields but keeps its kind, so it is patched in place. The fields of the
// kind come first, the label last, and the comparison holds the diff to that order.
TEST(ToolbarDiff, SearchPatchesComeInTheirOrder) {
  ItemSpec before = button("s");
  before.kind = item::Search{"old", "Find", {"x"}};
  ItemSpec after = before;
  after.kind = item::Search{"new", "Look", {"x", "y"}};
  after.label = "Search";
  qor_core::ToolbarDiff diff = qor_core::diff_toolbar({before}, {after});
  EXPECT_TRUE(diff.operations.empty());
  EXPECT_EQ(diff.patches,
            (std::vector<ItemPatch>{patch::Text{"s", "new"}, patch::Texts{"s", {"x", "y"}},
                                    patch::Placeholder{"s", "Look"},
                                    patch::Label{"s", "Search", std::nullopt}}));
}

// Works on the bar of the root window. Tests compare what the model records as shown, read by
// sent(), with the lists and patches that script() has collected.
class ToolbarRebuild : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    window = root();
  }
  qor_core::BarKey main_key() { return qor_core::current_window_id(); }
  std::vector<ItemSpec> sent() {
    auto model = qor_core::toolbar_model().borrow();
    // Hands back a copy, so the borrow of the model ends with the call and a test can change the
    // toolbar right after. An empty result means either no entry for the window or an empty bar.
    for (const auto& [w, items] : model->sent_items) {
      if (w == window) return items;
    }
    return {};
  }
  qor_core::NodeId window;
};

TEST_F(ToolbarRebuild, ADeclarationOutsideAScopeGoesToTheMainWindowsBar) {
  EXPECT_EQ(main_key(), (qor_core::BarKey{0, window}));
  qor_core::set_window_toolbar(main_key(), bar({"a", "b"}));
  // Outside a batch a declaration is sent at once, as one list rather than item by item.
  EXPECT_EQ(script().header_item_lists.size(), 1U);
  EXPECT_EQ(sent().size(), 2U);
  EXPECT_EQ(qor_core::toolbar_items().size(), 2U);
}

TEST_F(ToolbarRebuild, DeclarationsKeepTheirOrderAndTheFirstOfADuplicatedIdWins) {
  // Inside the batch both declarations only mark the bar for rebuilding, and the one rebuild runs
  // when the lambda has returned. The second declaration for the same key adds to the first
  // instead of replacing it: [a, dup] and [dup, b] give [a, dup, b].
  qor_reactive::batch([&] {
    qor_core::set_window_toolbar(main_key(), bar({"a", "dup"}));
    qor_core::set_window_toolbar(main_key(), bar({"dup", "b"}));
    EXPECT_TRUE(script().header_item_lists.empty()) << "rebuilt at the end of the batch";
  });
  ASSERT_EQ(script().header_item_lists.size(), 1U) << "two declarations, one rebuild";
  std::vector<std::string> ids;
  for (const ItemSpec& item : sent()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "dup", "b"}));
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_core::toolbar"), 1U);
  EXPECT_TRUE(log->contains(
      "toolbar item id dup appears twice in one window's bar; only the first is shown "
      "(docs/toolbars.md: ids are unique within a bar)"));
}

TEST_F(ToolbarRebuild, ALabelChangeIsOnePatchAndARefusedListIsSentAgain) {
  // The returned number names this declaration in later calls that relabel, replace or remove it.
  const std::uint64_t number = qor_core::set_window_toolbar(main_key(), bar({"a", "b"}));
  // Labels are matched to items by position. The first equals the label already shown and costs
  // nothing; the second becomes the single patch, and no new list is sent.
  qor_core::relabel_toolbar_items(number, {{"a", std::nullopt}, {"Bee", std::nullopt}});
  EXPECT_EQ(script().header_item_lists.size(), 1U);
  EXPECT_EQ(script().toolbar_patches,
            (std::vector<ItemPatch>{patch::Label{"b", "Bee", std::nullopt}}));
  EXPECT_EQ(sent()[1].label, "Bee");

  // While lists are refused, the model must go on recording the old two items. The next rebuild
  // then still finds a difference and sends the same list again; had the refused list been
  // recorded as shown, the third item would never arrive. The three lists are the first bar, the
  // refused one and its repeat.
  script().header_items_applied = false;
  qor_core::replace_toolbar_items(number, bar({"a", "b", "c"}));
  EXPECT_EQ(sent().size(), 2U) << "the backend still shows the old bar";
  script().header_items_applied = true;
  qor_core::request_toolbar_rebuild();
  ASSERT_EQ(script().header_item_lists.size(), 3U);
  EXPECT_EQ(script().header_item_lists.back(), script().header_item_lists[1]);
  EXPECT_EQ(sent().size(), 3U);
}

TEST_F(ToolbarRebuild, StableIdsSurviveRebuildsAndKeyMenuEntriesByPath) {
  int runs = 0;
  const qor_core::CommandId handler =
      qor_core::register_menu_handler(qor::share_fn<void()>([&] { ++runs; }));
  ItemSpec menu = button("m");
  qor_core::MenuItem leaf{qor_core::menu::Action{}};
  std::get<qor_core::menu::Action>(leaf.entry).command = handler;
  // The key "m/0/2" used below is the item id, then the submenu as entry 0, then the leaf as entry
  // 2. Separators count as entries, so the two ahead of the leaf are what make it 2.
  qor_core::menu::Submenu sub{"sub",
                              {qor_core::MenuItem{qor_core::menu::Separator{}},
                               qor_core::MenuItem{qor_core::menu::Separator{}}, leaf},
                              std::nullopt};
  menu.kind = item::Menu{{qor_core::MenuItem{sub}}};
  const std::uint64_t number = qor_core::set_window_toolbar(main_key(), {menu});
  qor_core::CommandId stable = 0;
  {
    auto model = qor_core::toolbar_model().borrow();
    stable = model->stable_ids.at({window.bits(), "m/0/2"});
  }
  EXPECT_NE(stable, handler);
  // The stable id differs from the handler's own id, yet activating it must still lead to that
  // handler.
  qor_core::menu_activate(stable);
  EXPECT_EQ(runs, 1);

  // The menu leaves the bar and comes back. Its entry must get the same id again, so the ids have
  // to outlive the items they were made for.
  qor_core::replace_toolbar_items(number, bar({"x"}));
  qor_core::replace_toolbar_items(number, {menu});
  auto model = qor_core::toolbar_model().borrow();
  EXPECT_EQ(model->stable_ids.at({window.bits(), "m/0/2"}), stable);
}

// The declaration goes on saying false after the user has switched the toggle on. The activation
// therefore has to update the model too, or the next rebuild would patch the toggle back to off.
TEST_F(ToolbarRebuild, AToggleUpdatesTheModelSoARebuildKeepsIt) {
  std::vector<bool> heard;
  const qor_core::CommandId id =
      qor_core::register_toolbar_handler(qor::share_fn<void(const qor_core::ToolbarEvent&)>(
          [&](const qor_core::ToolbarEvent& event) { heard.push_back(std::get<bool>(event)); }));
  ItemSpec t = toggle("t", false);
  t.command = id;
  qor_core::set_window_toolbar(main_key(), {t});
  // The activation uses the id in the sent item, which is the one a backend would report, and not
  // the id from registration.
  const qor_core::CommandId stable = sent()[0].command;
  qor_core::toolbar_activate(stable, true);
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(std::get<item::Toggle>(sent()[0].kind).on, true);
  // Counted after the activation, so only a patch made by the rebuild itself can change the
  // number.
  const std::size_t patches = script().toolbar_patches.size();
  qor_core::request_toolbar_rebuild();
  EXPECT_EQ(script().toolbar_patches.size(), patches) << "nothing switches the toggle back";
}

// Removing a declaration also drops the handlers its items used, so a late activation with the old
// id finds nothing and does nothing.
TEST_F(ToolbarRebuild, ASweptHandlerIsNotRunAndFocusNeedsASearchItem) {
  int runs = 0;
  const qor_core::CommandId id =
      qor_core::register_toolbar_handler(qor::share_fn<void(const qor_core::ToolbarEvent&)>(
          [&](const qor_core::ToolbarEvent&) { ++runs; }));
  ItemSpec b = button("b");
  b.command = id;
  const std::uint64_t number = qor_core::set_window_toolbar(main_key(), {b});
  // The bar holds only a button here, so there is no search item to focus.
  EXPECT_FALSE(qor_core::focus_toolbar_search());
  qor_core::remove_toolbar_declaration(number);
  qor_core::toolbar_activate(id, qor_core::toolbar_action::Submitted{});
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(qor_core::toolbar_handler(id));

  ItemSpec search = button("qor::search");
  search.kind = item::Search{};
  qor_core::set_window_toolbar(main_key(), {search});
  // Focus is not kept as state of the item: it reaches the backend as a patch that carries the id
  // of the search item.
  EXPECT_TRUE(qor_core::focus_toolbar_search());
  EXPECT_EQ(script().toolbar_patches.back(), ItemPatch(patch::Focus{"qor::search"}));
}

}  // namespace
}  // namespace toolbar_rebuild_test
