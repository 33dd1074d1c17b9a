#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_root.hpp"
#include "loom_fixture.hpp"
#include "pages/pages.hpp"
#include "qor/panic.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"

namespace qorapp::pages::pages_test {
namespace {

using model::Item;
using model::Kind;
using model::Tint;

class Pages : public test_support::LoomTest {
 protected:
  void SetUp() override {
    LoomTest::SetUp();
    // The texts of the labels as they are created.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef props) {
          if (const auto* label = props.get_if<qor_core::LabelProps>()) {
            label_texts.push_back(label->text);
          }
        });
  }
  model::Scene start(std::vector<Item> items) {
    store(model::kItemsKey, model::items_json(items));
    return in_root([] { return prepare_root_content().scene; });
  }
  template <class F>
  void mount(F page) {
    in_root([&] { qor_core::build_any(page(), root()); });
    loop.run_until_idle();
  }
  bool shown(std::string_view id) { return find(id).has_value(); }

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
  EXPECT_EQ(label_texts.back(), "No items match the search.");

  scene.search.set("ALP");
  loop.run_until_idle();
  EXPECT_TRUE(shown("item_list"));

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
  auto written = model::parse_items_json(saved(model::kItemsKey).value());
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value()[1].name, "renamed");

  scene.selected.set(std::nullopt);
  loop.run_until_idle();
  EXPECT_FALSE(shown("field_name"));
  EXPECT_EQ(label_texts.back(), "Select an item to edit.");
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
  EXPECT_EQ(row_item_id(scene, 0), 1u);
  EXPECT_EQ(row_item_id(scene, 3), std::nullopt);
  EXPECT_TRUE(reorder_allowed(scene));

  scene.search.set("b");
  EXPECT_EQ(row_item_id(scene, 0), 2u);
  EXPECT_EQ(row_item_id(scene, 1), 3u);
  EXPECT_EQ(row_item_id(scene, 2), std::nullopt);
  EXPECT_FALSE(reorder_allowed(scene));

  scene.search.set("");
  model::show_done_pref().set(false);
  EXPECT_EQ(row_item_id(scene, 0), 2u);
  EXPECT_FALSE(reorder_allowed(scene));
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
  EXPECT_TRUE(scene.done(2).get_untracked());
  (*item_context_menu(scene, 1)[1].handler)();
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{2}));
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
    EXPECT_EQ(tint_color(c.tint),
              (qor_core::Rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0}));
  }
  const qor_pieces::ToolbarItem add = add_toolbar_item(scene);
  EXPECT_EQ(add.id, "tb_add");
  EXPECT_EQ(add.placement, 3);
  EXPECT_TRUE(add.enabled.read_untracked());
  const qor_pieces::ToolbarItem remove = delete_toolbar_item(scene);
  EXPECT_EQ(remove.id, "tb_delete");
  EXPECT_FALSE(remove.enabled.read_untracked());
  scene.selected.set(1);
  EXPECT_TRUE(remove.enabled.read_untracked());
}

TEST_F(Pages, TheSceneIsAmbientOnlyInsideTheRootContent) {
  try {
    (void)ambient_scene();
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_TRUE(std::string(panic.what())
                    .starts_with("qor: no ambient `qorapp::model::Scene` in scope. Provide one "
                                 "above this piece with "
                                 "`qorapp::model::Scene::scoped(…)`"));
  }
  start({});
  EXPECT_NO_THROW(in_root([] { return ambient_scene(); }));
}

}  // namespace
}  // namespace qorapp::pages::pages_test
