/*
 * Tests the items, detail and welcome pages, and the helpers for rows, the row menu, tints and the
 * toolbar, through the built tree and the scene's values. A test that mounts a page first stores
 * its items as JSON and prepares the root content, which gives the scene, then builds the page in
 * the same root. It then changes the scene or sends an event to a node, runs the loop until idle
 * so that the tree catches up, and checks which nodes are shown, which label texts were created
 * and what the scene holds. The scene's own values can be read straight after a change, while the
 * tree is checked only after the loop has run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "loom_fixture.hpp"
#include "pages/pages.hpp"
#include "qor/panic.hpp"
#include "qor/text.hpp"
#include "qor_core/ambient_value.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/view_callbacks.hpp"
#include "qor_reactive/scope.hpp"

namespace qorapp::pages::pages_test {
namespace {

using model::Item;
using model::Kind;
using model::Tint;

// Fixture that mounts one page at a time and records label texts in creation order, so
// `label_texts.back()` is the label built last. The recording callback holds `this`.
class Pages : public test_support::LoomTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and the callback is installed before any page is built, so the
    // labels of the first mount are recorded too.
    LoomTest::SetUp();
    // The texts of the labels as they are created.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef props) {
          if (const auto* label = props.get_if<qor_core::LabelProps>()) {
            label_texts.push_back(label->text);
          }
        });
  }
  // The items must be in the store before the root content is prepared, as that is when the scene
  // gets them. Only the scene is returned; a test that needs the undo history prepares the root
  // content itself.
  model::Scene start(std::vector<Item> items) {
    store(model::kItemsKey, model::items_json(items));
    return in_root([] { return prepare_root_content().scene; });
  }
  // A page takes no scene argument, so the root content has to be prepared before this is called.
  // Draining the loop afterwards lets the tests look at a finished tree.
  template <class F>
  void mount(F page) {
    in_root([&] { qor_core::build_any(page(), root()); });
    loop.run_until_idle();
  }
  // Found and not kept hidden (a detail's hidden branch stays built).
  bool shown(std::string_view id) {
    const std::optional<qor_core::NodeId> node = find(id);
    // A missing node gives false before `*node` is read. A node that exists but lies under a
    // hidden ancestor also counts as not shown.
    return node && !qor_core::with_tree([&](qor_core::Tree& tree) {
             return qor_core::TreeLayout(tree).in_hidden_subtree(*node);
           });
  }

  std::vector<std::string> label_texts;
};

TEST_F(Pages, TheItemsPageShowsItsEmptyTextsForAnEmptyStoreAndAFruitlessSearch) {
  const model::Scene scene = start({{1, "alpha", false, Kind::Note, Tint::Blue}});
  mount(&items_page);
  EXPECT_TRUE(shown("item_list"));
  EXPECT_FALSE(shown("items_empty"));

  scene.search.set("zz");
  loop.run_until_idle();
  EXPECT_FALSE(shown("item_list"));
  EXPECT_TRUE(shown("items_empty"));
  // Both empty states use the id `items_empty`, so only the text tells a search without matches
  // from a store without items.
  EXPECT_EQ(label_texts.back(), "No items match the search.");

  // Upper case finds "alpha": the search ignores case.
  scene.search.set("ALP");
  loop.run_until_idle();
  EXPECT_TRUE(shown("item_list"));

  // The search is cleared before the item is deleted, so that the empty list is put down to the
  // empty store and not to the search.
  scene.search.set("");
  scene.delete_item(1);
  loop.run_until_idle();
  EXPECT_TRUE(shown("items_empty"));
  EXPECT_EQ(label_texts.back(), "No items yet. Add your first item.");
}

TEST_F(Pages, TheDetailFormAlwaysEditsTheSelectedItem) {
  const model::Scene scene = start(
      {{1, "one", false, Kind::Note, Tint::Blue}, {2, "two", false, Kind::Idea, Tint::Green}});
  mount(&item_detail_page);
  EXPECT_FALSE(shown("field_name"));
  EXPECT_EQ(label_texts.back(), "Select an item to edit.");

  scene.selected.set(1);
  loop.run_until_idle();
  ASSERT_TRUE(shown("field_name"));
  // Another item selected while one is shown: the form must follow, not keep editing item 1.
  scene.selected.set(2);
  loop.run_until_idle();
  const auto field = find("field_name");
  ASSERT_TRUE(field);
  qor_core::script_type_text(*field, "renamed");
  loop.run_until_idle();
  EXPECT_EQ(scene.name(2).get_untracked(), "renamed");
  EXPECT_EQ(scene.name(1).get_untracked(), "one");
  // The edit is also checked in the stored JSON, where index 1 is item 2 since the records keep
  // their order.
  auto written = model::parse_items_json(saved(model::kItemsKey).value());
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value()[1].name, "renamed");

  scene.selected.set(std::nullopt);
  loop.run_until_idle();
  EXPECT_FALSE(shown("field_name"));
  // The placeholder built at the start shows again, not built anew.
  EXPECT_EQ(std::count(label_texts.begin(), label_texts.end(), "Select an item to edit."), 1);
}

// The form's switch writes the done flag once per toggle: one undo step that undo and redo
// replay. (A native switch must not send the value's own change back: see the GUI test.)
TEST_F(Pages, MarkingDoneOnTheFormIsOneUndoStep) {
  store(model::kItemsKey, model::items_json({{1, "one", false, Kind::Note, Tint::Blue}}));
  const RootContent content = in_root([] { return prepare_root_content(); });
  content.scene.selected.set(1);
  mount(&item_detail_page);
  const auto field = find("field_done");
  ASSERT_TRUE(field);

  // Sends the toggle to the field's node as an event, so the change passes through the form's own
  // handler instead of being set on the scene.
  qor_core::dispatch_event(field->bits(), qor_core::TreeEvent::Toggled{true});
  loop.run_until_idle();
  EXPECT_TRUE(content.scene.done(1).get_untracked());
  EXPECT_EQ(content.history->undo_count(), 1u);
  ASSERT_TRUE(content.history->undo());
  loop.run_until_idle();
  EXPECT_FALSE(content.scene.done(1).get_untracked());
  ASSERT_TRUE(content.history->redo());
  loop.run_until_idle();
  EXPECT_TRUE(content.scene.done(1).get_untracked());
  // Redo puts the undone step back, so the count is 1 again; 2 would mean that the replay had been
  // recorded as a new step.
  EXPECT_EQ(content.history->undo_count(), 1u);
}

TEST_F(Pages, WelcomeShowsTheMarkTitleAndBody) {
  start({});
  mount(&welcome_page);
  for (std::string_view id : {"welcome_mark", "welcome_title", "welcome_body"}) {
    EXPECT_TRUE(shown(id)) << id;
  }
  EXPECT_NE(std::find(label_texts.begin(), label_texts.end(), "Welcome to Qor"), label_texts.end());
}

TEST_F(Pages, RowPositionsMapToTheVisibleItemsAtTheTimeOfTheAction) {
  const model::Scene scene = start({{1, "a", true, Kind::Note, Tint::Blue},
                                    {2, "b", false, Kind::Note, Tint::Blue},
                                    {3, "ab", false, Kind::Note, Tint::Blue}});
  const auto rows = in_root([&] { return item_rows(scene); });
  EXPECT_EQ(row_item_id(*rows, 0), 1u);
  EXPECT_EQ(row_item_id(*rows, 3), std::nullopt);
  // Reordering is allowed only while no filter is on: the checks below expect it refused during a
  // search, and again when done items are hidden.
  EXPECT_TRUE(reorder_allowed(scene));

  // No drain in between: the rows read the new search when asked.
  scene.search.set("b");
  // "b" matches items 2 and 3 ("b" and "ab") but not item 1 ("a"), so rows 0 and 1 move to those
  // ids and row 2 no longer exists.
  EXPECT_EQ(row_item_id(*rows, 0), 2u);
  EXPECT_EQ(row_item_id(*rows, 1), 3u);
  EXPECT_EQ(row_item_id(*rows, 2), std::nullopt);
  EXPECT_FALSE(reorder_allowed(scene));

  scene.search.set("");
  model::show_done_pref().set(false);
  // Item 1 is done and now hidden, so the first row is item 2 even with an empty search.
  EXPECT_EQ(row_item_id(*rows, 0), 2u);
  EXPECT_FALSE(reorder_allowed(scene));
}

// The shown rows, the placeholder and the position-to-id mapping against a plain filter of the
// records, over a random walk of searches, show-done switches, edits, adds, removes and moves.
// Deletes and done flips also come through the list's own row delete and row action by position,
// where the list has already taken the deleted row out of its copy when the handler asks.
TEST_F(Pages, TheItemsListFollowsAPlainFilterThroughARandomWalk) {
  // Names and searches mix case, accents, a space and the empty string. The search "ab" has to
  // find "Bab" and "AB" but not "a b", and "É" has to find both "ÉCLAIR" and "été".
  constexpr std::array<std::string_view, 9> kNames{"Alpha", "beta", "ÉCLAIR", "été", "a b",
                                                   "",      "Bab",  "xyz",    "AB"};
  constexpr std::array<std::string_view, 9> kSearches{"", "a", "B", "é", "É", " ", "ab", "x", "zz"};
  enum class Step : std::uint8_t {
    Search,
    ShowDone,
    ToggleDone,
    Rename,
    Push,
    Create,
    Delete,
    Move,
    ListDelete,
    ListAction
  };
  // Has to equal the number of `Step` values, since a pick from 0 to 9 is cast straight to the
  // enum.
  constexpr int kStepKinds = 10;
  std::vector<Item> initial;
  // Ids 1 to 12 wrap around the nine names, so id 10 shares "beta" with id 1 and id 5 has an empty
  // name. Ids 3, 6, 9 and 12 start done.
  for (std::uint64_t id = 1; id <= 12; ++id) {
    initial.push_back(
        {id, std::string(kNames[id % kNames.size()]), id % 3 == 0, Kind::Note, Tint::Blue});
  }
  const model::Scene scene = start(initial);
  mount(&items_page);
  const auto rows = in_root([&] { return item_rows(scene); });
  // The fixed seed makes a failing walk repeat, and the trace in the loop names the step it failed
  // at.
  std::mt19937 random(47);
  auto pick = [&](std::size_t n) {
    // Both bounds are included, so the result lies in 0 to n - 1. `n` must not be 0, as n - 1
    // would wrap; callers check for an empty list first.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto all_ids = [&] { return qor_reactive::untracked([&] { return scene.store.keys(); }); };
  auto plain_filter = [&] {
    const std::string needle = qor::to_lower(scene.search.get_untracked());
    const bool show_done = model::show_done_pref().get_untracked();
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id : all_ids()) {
      if (!show_done && scene.done(id).get_untracked()) continue;
      // An empty needle is found at position 0 of any name, even an empty one, so an empty search
      // keeps all items that pass the done check.
      if (qor::to_lower(scene.name(id).get_untracked()).find(needle) != std::string::npos) {
        ids.push_back(id);
      }
    }
    return ids;
  };
  // The one list of the page, while it is shown.
  auto list_view = [&]() -> const qor_core::ListCallbacks* {
    // Null when there is not exactly one list, as when the placeholder has taken its place.
    return views().lists.size() == 1 ? &views().lists.begin()->second : nullptr;
  };

  // True when the loop was drained after the last step, so the built list matches the scene. It
  // starts true because mounting drains.
  bool settled = true;
  for (int i = 0; i < 2000; ++i) {
    // `before` holds the visible ids in row order, for steps that act by position; `ids` holds the
    // whole store, hidden items included.
    const std::vector<std::uint64_t> before = plain_filter();
    const std::vector<std::uint64_t> ids = all_ids();
    const auto step = static_cast<Step>(pick(kStepKinds));
    SCOPED_TRACE(::testing::Message() << "step " << i << " kind " << static_cast<int>(step));
    switch (step) {
      case Step::Search:
        scene.search.set(std::string(kSearches[pick(kSearches.size())]));
        break;
      case Step::ShowDone:
        model::show_done_pref().set(!model::show_done_pref().get_untracked());
        break;
      case Step::ToggleDone:
        if (!ids.empty()) scene.toggle_done(ids[pick(ids.size())]);
        break;
      case Step::Rename:
        if (!ids.empty()) {
          scene.name(ids[pick(ids.size())]).set(std::string(kNames[pick(kNames.size())]));
        }
        break;
      case Step::Push:
        scene.store.push(Item{scene.store.next_id(), std::string(kNames[pick(kNames.size())]),
                              pick(2) == 0, Kind::Idea, Tint::Green});
        break;
      case Step::Create:
        scene.create_item();
        break;
      case Step::Delete:
        if (!ids.empty()) scene.delete_item(ids[pick(ids.size())]);
        break;
      case Step::Move:
        if (!ids.empty()) scene.store.move_to(pick(ids.size()), pick(ids.size()));
        break;
      case Step::ListDelete:
      case Step::ListAction: {
        const qor_core::ListCallbacks* view = list_view();
        // Without a drain the list may still show older rows, and a position in `before` could
        // mean another item there, so the step is left out.
        if (!settled || view == nullptr || before.empty()) break;
        ASSERT_EQ((*view->item_count)(), before.size());
        const std::size_t position = pick(before.size());
        // The id is taken before the action, because after a delete the same position belongs to
        // the next item or to none.
        const std::uint64_t id = before[position];
        if (step == Step::ListDelete) {
          // The guard is asked first, as its verdict carries the value that the deleter needs
          // along with the position.
          const qor_core::DeleteVerdict verdict = (*view->delete_guard)(position);
          ASSERT_TRUE(verdict.allowed);
          (*view->deleter)(position, verdict.value);
          loop.run_until_idle();
          EXPECT_EQ(qor_reactive::untracked([&] { return scene.store.position_of(id); }),
                    std::nullopt);
          // Exactly one record may go: a position resolved twice could remove a neighbour as well.
          EXPECT_EQ(all_ids().size(), ids.size() - 1);
        } else {
          const bool done = scene.done(id).get_untracked();
          (*view->swipe_perform)(position, 0, false);
          loop.run_until_idle();
          EXPECT_EQ(scene.done(id).get_untracked(), !done);
        }
        break;
      }
    }
    // About half of the steps are left undrained, so changes pile up and the mapping is also
    // tested while the list lags behind.
    settled = pick(2) == 0;
    if (settled) loop.run_until_idle();

    const std::vector<std::uint64_t> want = plain_filter();
    // Checked on undrained steps too: the visible items and the row mapping must be current as
    // soon as the scene changes.
    ASSERT_EQ(qor_reactive::untracked([&] { return scene.visible_items(); }), want);
    // Runs one past the last row on purpose, where the mapping must give no id.
    for (std::size_t p = 0; p <= want.size(); ++p) {
      const std::optional<std::uint64_t> expected =
          p < want.size() ? std::optional<std::uint64_t>(want[p]) : std::nullopt;
      ASSERT_EQ(row_item_id(*rows, p), expected) << "position " << p;
    }
    // What follows reads the built tree, which is only up to date after a drain.
    if (!settled) continue;
    ASSERT_EQ(shown("items_empty"), want.empty());
    ASSERT_EQ(shown("item_list"), !want.empty());
    if (const qor_core::ListCallbacks* view = list_view()) {
      ASSERT_EQ((*view->item_count)(), want.size());
      for (std::size_t p = 0; p < want.size(); ++p) ASSERT_EQ((*view->key_at)(p), want[p]);
    }
  }
}

TEST_F(Pages, TheRowMenuOffersTheOtherDoneStateThenDelete) {
  const model::Scene scene =
      start({{1, "a", true, Kind::Note, Tint::Blue}, {2, "b", false, Kind::Note, Tint::Blue}});
  scene.selected.set(1);
  auto labels = [&](std::uint64_t id) {
    std::vector<std::string> out;
    for (const auto& entry : item_context_menu(scene, id))
      out.push_back(entry.label.read_untracked());
    return out;
  };
  EXPECT_EQ(labels(1), (std::vector<std::string>{"Mark as Not Done", "Delete"}));
  EXPECT_EQ(labels(2), (std::vector<std::string>{"Mark as Done", "Delete"}));

  (*item_context_menu(scene, 2)[0].handler)();
  // The handler acts on the scene directly, so no loop run is needed before the check.
  EXPECT_TRUE(scene.done(2).get_untracked());
  (*item_context_menu(scene, 1)[1].handler)();
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{2}));
  // The selected item deleted, nothing is selected.
  EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
}

TEST_F(Pages, TintsAndToolbarItems) {
  const model::Scene scene = start({});
  struct Case {
    Tint tint;
    int red, green, blue;
  };
  for (const Case& c : {Case{Tint::Blue, 52, 120, 246}, Case{Tint::Green, 48, 179, 85},
                        Case{Tint::Orange, 242, 145, 10}, Case{Tint::Purple, 165, 80, 214}}) {
    // Channels are given as 0 to 255 and compared as fractions of 1, so Blue's red of 52 becomes
    // about 0.204.
    EXPECT_EQ(tint_color(c.tint),
              (qor_core::Rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0}));
  }
  const qor_pieces::ToolbarItem add = add_toolbar_item(scene);
  EXPECT_EQ(add.id, "tb_add");
  EXPECT_EQ(add.placement, qor_core::ToolbarPlacement::End);
  EXPECT_TRUE(add.enabled.read_untracked());
  const qor_pieces::ToolbarItem remove = delete_toolbar_item(scene);
  EXPECT_EQ(remove.id, "tb_delete");
  EXPECT_FALSE(remove.enabled.read_untracked());
  // The same toolbar item is read again and now reports enabled, so its state is computed on
  // reading. The store is empty here: a selected id is enough, whether or not such an item exists.
  scene.selected.set(1);
  EXPECT_TRUE(remove.enabled.read_untracked());
}

TEST_F(Pages, TheSceneIsAmbientOnlyInsideTheRootContent) {
  try {
    (void)qor_core::ambient<model::Scene>();
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_TRUE(std::string(panic.what())
                    .starts_with("qor: no ambient `qorapp::model::Scene` in scope. Provide one "
                                 "above this piece with "
                                 "`qorapp::model::Scene::scoped(…)`"));
  }
  start({});
  // Once the root content is prepared, the same lookup succeeds, but only when it runs inside the
  // root.
  EXPECT_NO_THROW(in_root([] { return qor_core::ambient<model::Scene>(); }));
}

}  // namespace
}  // namespace qorapp::pages::pages_test
