/*
 * Checks the labels, menus, command handlers and application description that Loom's window is
 * built from, without pressing keys or opening menus. The menu and handler tests build a root
 * content, take its scene and history, and flatten menus to strings or call a handler directly.
 * After a handler or a scene change, the event loop runs until idle before the store, selection
 * and undo history are read. A French variant of the fixture repeats part of this under another
 * locale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_root.hpp"
#include "commands.hpp"
#include "loom_fixture.hpp"
#include "qor_reactive/batch.hpp"

namespace qorapp::commands_test {
namespace {

using qor_pieces::MenuEntry;
using qor_pieces::MenuRole;

class Commands : public test_support::LoomTest {
 protected:
  RootContent root() {
    return in_root([] { return prepare_root_content(); });
  }
  // Labels and roles of a menu's entries: the label, "-" for a separator, "#<role>" for a
  // standard item, and " ^<key>" for a shortcut.
  static std::vector<std::string> outline(const std::vector<MenuEntry>& entries) {
    // An entry's separator flag wins over its role, and its role over its label, so a standard
    // item's own label never shows up in a failure. Roles print as the enum's integer value:
    // reordering MenuRole changes expected strings such as "#11".
    std::vector<std::string> out;
    for (const MenuEntry& entry : entries) {
      std::string line = entry.separator ? "-"
                         : entry.role != MenuRole::None
                             ? "#" + std::to_string(static_cast<int>(entry.role))
                             : entry.label.read_untracked();
      // Key "n" with the primary modifier turns "New Item" into "New Item ^n+primary"; without the
      // modifier it would end at "^n".
      if (entry.key_shortcut) {
        line += " ^" + entry.key_shortcut->key + (entry.key_shortcut->primary ? "+primary" : "");
      }
      out.push_back(line);
    }
    return out;
  }
};

class FrenchCommands : public Commands {
 protected:
  std::string locale() const override { return "fr"; }
};

TEST_F(Commands, UndoLabelsNameTheStepsInTheCurrentLanguage) {
  // The last four cases come back unchanged. "pushed" shows that the whole step name must match:
  // "push" gives "New Item", but a longer word starting with it does not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"remove", "Delete"}, {"push", "New Item"}, {"move", "Move"},    {"name", "Name"},
      {"done", "Done"},     {"kind", "Type"},     {"tint", "Color"},   {"", ""},
      {"load", "load"},     {"Name", "Name"},     {"pushed", "pushed"}};
  for (const auto& [step, label] : cases) EXPECT_EQ(undo_label_for(step), label) << step;
}

TEST_F(FrenchCommands, MenusAndUndoLabelsFollowFrench) {
  EXPECT_EQ(undo_label_for("push"), "Nouvel élément");
  EXPECT_EQ(undo_label_for("move"), "Déplacement");
  EXPECT_EQ(app_title(), "Qor Loom");
  const RootContent content = root();
  const std::vector<MenuEntry> menus = app_menus(content.scene);
  EXPECT_EQ(outline(menus), (std::vector<std::string>{"Fichier", "Édition"}));
  EXPECT_EQ(outline(*menus[0].children)[0], "Nouvel élément ^n+primary");

  content.scene.create_item();
  loop.run_until_idle();
  // The count is one because the default item made by the set-up is not an undo step.
  EXPECT_EQ(content.history->undo_count(), 1u);
  EXPECT_EQ(content.history->undo_label.get_untracked(), "Nouvel élément");
}

TEST_F(Commands, MenusCarryTheirItemsShortcutsAndStandardCommands) {
  const RootContent content = root();
  const std::vector<MenuEntry> menus = app_menus(content.scene);
  // An assertion, since the lines below index both menus.
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(outline(menus), (std::vector<std::string>{"File", "Edit"}));
  EXPECT_EQ(outline(*menus[0].children), (std::vector<std::string>{"New Item ^n+primary", "#11"}));
  EXPECT_EQ(outline(*menus[1].children),
            (std::vector<std::string>{"#4", "#5", "-", "Delete ^Delete+primary", "-",
                                      "Find ^f+primary", "-", "#0", "#1", "#2", "#3"}));
  for (const MenuEntry& menu : menus) EXPECT_EQ(menu.role, MenuRole::None);
}

TEST_F(Commands, NewItemFromWelcomeOpensItemsAndUndoRemovesIt) {
  const RootContent content = root();
  const model::Scene& scene = content.scene;
  // Starting on Welcome is what gives the later check for Items its meaning.
  ASSERT_EQ(scene.open_section(), model::Section::Welcome);
  qor_reactive::batch([&] { (*add_item_handler(scene))(); });
  loop.run_until_idle();
  EXPECT_EQ(scene.open_section(), model::Section::Items);
  // The default item holds id 1, so the new one gets 2 and becomes the selection.
  EXPECT_EQ(scene.selected.get_untracked(), 2u);
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(content.history->undo_label.get_untracked(), "New Item");
  EXPECT_EQ(saved_lines(), 1u);

  // The default item was there before the history: one undo step only.
  ASSERT_TRUE(content.history->undo());
  loop.run_until_idle();
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{1}));
  // With the only step taken back, undo reports false, and that failed call must leave the redo
  // step usable. Redo restores the record under its old id 2, not a fresh one.
  EXPECT_FALSE(content.history->undo());
  ASSERT_TRUE(content.history->redo());
  loop.run_until_idle();
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(Commands, DeleteActsOnTheSelectionOnly) {
  const RootContent content = root();
  const model::Scene& scene = content.scene;
  // One handler serves both calls, so it has to read the selection when it runs, not when it is
  // made.
  const qor_core::MenuHandler remove = delete_selected_handler(scene);
  (*remove)();
  loop.run_until_idle();
  EXPECT_EQ(scene.store.keys(), (std::vector<std::uint64_t>{1}));
  // A delete with nothing selected must not leave an empty undo step behind.
  EXPECT_EQ(content.history->undo_count(), 0u);

  scene.selected.set(1);
  (*remove)();
  loop.run_until_idle();
  EXPECT_TRUE(scene.store.keys().empty());
  // Removing the selected record also clears the selection, so no id of a deleted item remains
  // there.
  EXPECT_EQ(scene.selected.get_untracked(), std::nullopt);
  EXPECT_EQ(content.history->undo_label.get_untracked(), "Delete");
}

TEST_F(Commands, TheDescriptionCarriesLoomsWindowVersionAndCatalogs) {
  const qor_core::AppDescription description = build_app_description();
  EXPECT_EQ(description.width, 960);
  EXPECT_EQ(description.height, 640);
  EXPECT_EQ(description.min_size, (std::pair{320.0, 400.0}));
  EXPECT_EQ(description.version, "0.5.0");
  EXPECT_EQ(description.app_id, "dev.qor.loom.Starter") << "its store and desktop file's name";
  EXPECT_EQ(description.source_language, "en");
  EXPECT_EQ(description.title, "Qor");
  EXPECT_EQ(description.name, "Qor Loom") << "the name users read, also the program's";
  ASSERT_EQ(description.catalogs.size(), 2u);
  EXPECT_EQ(description.catalogs[0].first, "en");
  EXPECT_EQ(description.catalogs[1].first, "fr");
  // Only the catalog's opening line is compared, so entries can change freely while that heading
  // cannot.
  EXPECT_TRUE(description.catalogs[0].second.starts_with(
      "# All app-owned UI text. Settings and About labels come from Qor's catalog.\n"));
  // The function must exist before it is called; it gives "Qor Loom" where the fixed title is
  // "Qor".
  ASSERT_TRUE(description.title_fn);
  EXPECT_EQ((*description.title_fn)(), "Qor Loom");
}

}  // namespace
}  // namespace qorapp::commands_test
