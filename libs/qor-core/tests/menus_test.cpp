// Command ids, menu activation, named commands and the assembly of the menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "menus/command_state.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/launcher_shortcuts.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"
#include "tree_test_support.hpp"

namespace menus_test {
namespace {

using qor_core::MenuBarRole;
using qor_core::MenuItem;
using qor_core::MenuRole;
namespace menu = qor_core::menu;

// The roles of the submenu's entries in order; none for a separator.
std::vector<std::optional<MenuRole>> roles_of(const MenuItem& submenu) {
  std::vector<std::optional<MenuRole>> roles;
  // std::get throws if the item is not a submenu, which fails the calling test.
  for (const MenuItem& entry : std::get<menu::Submenu>(submenu.entry).entries) {
    // Anything that is not an action yields none, and so does an action without a role, so the
    // result cannot tell the two apart.
    const auto* action = std::get_if<menu::Action>(&entry.entry);
    roles.push_back(action != nullptr ? action->role : std::nullopt);
  }
  return roles;
}

// Without a role, a menu can only be recognised by its label, which
// ThePopoverBarOrdersMenusByRoleAndLayout relies on for "&edit".
MenuItem submenu(std::string label, std::optional<MenuBarRole> role = std::nullopt,
                 std::vector<MenuItem> entries = {}) {
  return MenuItem{menu::Submenu{std::move(label), std::move(entries), role}};
}

// Returns a copy, so the label outlives an item passed as a temporary.
std::string label_of(const MenuItem& item) { return std::get<menu::Submenu>(item.entry).label; }

class Menus : public qor_core_test::TreeFixture {
 protected:
  // Counts the recorded backend calls that set the menu bar. A test can thus tell a real
  // installation from one that was skipped as unchanged.
  std::size_t menu_bar_calls() const {
    return std::count_if(calls().begin(), calls().end(),
                         [](const std::string& line) { return line.starts_with("menu-bar"); });
  }
};

TEST_F(Menus, OneCounterServesMenuToolbarAndNamedRegistrations) {
  auto noop = qor::share_fn<void()>([] {});
  // The literal ids in this test hold only while the counter starts at 1, with nothing registered
  // before the test body.
  EXPECT_EQ(qor_core::register_menu_handler(noop), 1U);
  EXPECT_EQ(qor_core::register_toolbar_handler(
                qor::share_fn<void(const qor_core::ToolbarEvent&)>([](const auto&) {})),
            2U);
  EXPECT_EQ(qor_core::named_command_id("app://x"), 3U);
  // Asking for a known name again returns its id and uses up no new one, which is why the next
  // registration gets 4.
  EXPECT_EQ(qor_core::named_command_id("app://x"), 3U);
  EXPECT_EQ(qor_core::register_menu_handler(noop), 4U);
  // The first of these two calls takes id 5 and the other finds it again, so the counter then
  // stands at 6.
  EXPECT_EQ(qor_core::standard_command_id(1), qor_core::standard_command_id(1));
  EXPECT_EQ(qor_core::next_command_id(), 6U) << "copy registered one handler";
}

TEST_F(Menus, TheCounterSkipsZeroWhenItWraps) {
  // next_command is the id to be handed out next, so the highest value comes out first and the
  // step after it wraps to 0. Zero is passed over and 1 follows. The mutable borrow ends with this
  // statement, before next_command_id needs the registry.
  qor_core::command_registry().borrow_mut()->next_command = ~qor_core::CommandId{0};
  EXPECT_EQ(qor_core::next_command_id(), ~qor_core::CommandId{0});
  EXPECT_EQ(qor_core::next_command_id(), 1U);
}

TEST_F(Menus, ANamedCommandQueuesItsNameAsAUrl) {
  std::vector<std::string> opened;
  qor_core::add_url_handler(qor::share_fn<bool(std::string_view)>([&](std::string_view url) {
    opened.emplace_back(url);
    return true;
  }));
  // Activation queues the name; draining the queue is what brings it to the handler registered
  // above.
  qor_core::menu_activate(qor_core::named_command_id("app://route"));
  qor_core::drain_url_queue();
  EXPECT_EQ(opened, std::vector<std::string>{"app://route"});
}

TEST_F(Menus, AnUnknownIdWarnsAndRunsNothing) {
  qor_core::menu_activate(42);
  // The id was never registered, so the call must come back normally with exactly one warning.
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_core::menu"), 1U);
  EXPECT_TRUE(log->contains(
      "menu action 42 has no handler — the build that registered it was disposed and whatever "
      "is still wired to it (an app menu, a context menu, a nav-bar action) was not updated. The "
      "native side needs the NEW id."));
}

TEST_F(Menus, AHandlerWritingThreeSignalsRunsTheirEffectOnce) {
  auto a = qor_reactive::Signal<int>::create(0);
  auto b = qor_reactive::Signal<int>::create(0);
  auto c = qor_reactive::Signal<int>::create(0);
  int runs = 0;
  // Reading all three signals subscribes the effect to each of them, so three unbatched writes
  // would run it three times.
  qor_reactive::Effect::create([&] {
    (void)(a.get() + b.get() + c.get());
    ++runs;
  });
  // Taken after creation, so the test does not depend on how often creating the effect runs it.
  const int before = runs;
  const qor_core::CommandId id = qor_core::register_menu_handler(qor::share_fn<void()>([&] {
    a.set(1);
    b.set(2);
    c.set(3);
    EXPECT_EQ(runs, before) << "nothing runs while the handler does";
  }));
  qor_core::menu_activate(id);
  // One run in total, after the handler has returned, shows that the writes were batched.
  EXPECT_EQ(runs, before + 1);
}

// Typing still open when a command comes is ended first, in a turn of its own, whichever way the
// command is given: a menu item (or its shortcut) and a toolbar control alike. The undo history
// closes its step at a turn's end, so the typing is never grouped with the command's change.
TEST_F(Menus, ACommandEndsOpenTypingAsATurnOfItsOwnBeforeItRuns) {
  std::vector<std::string> seen;
  // Both callbacks and the handler append to the same vector, so the order of the entries is the
  // order of events.
  const qor_core::CommandId input = qor_core::add_pending_edit_closer(
      qor::share_fn<void()>([&seen] { seen.emplace_back("typing closed"); }));
  const std::uint64_t turn_end = qor_reactive::add_turn_end_callback(
      qor::share_fn<void()>([&seen] { seen.emplace_back("turn ended"); }));
  const auto handler = [&seen] { seen.emplace_back("command"); };
  struct Way {
    std::string_view name;
    std::function<void()> give;
  };
  const qor_core::CommandId menu = qor_core::register_menu_handler(qor::share_fn<void()>(handler));
  const qor_core::CommandId toolbar = qor_core::register_toolbar_handler(
      qor::share_fn<void(const qor_core::ToolbarEvent&)>(
          [handler](const qor_core::ToolbarEvent&) { handler(); }));
  const std::vector<Way> ways = {
      {"a menu item", [&] { qor_core::menu_activate(menu); }},
      {"a toolbar control", [&] { qor_core::toolbar_activate(toolbar, qor_core::ToolbarEvent{}); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Starts each way from an empty record, so the indexes below count from its own first event.
    seen.clear();
    way.give();
    // At least three rather than exactly three, because the command's own turn may add another
    // "turn ended" after it. Being an ASSERT, it also keeps the indexes below in range.
    ASSERT_GE(seen.size(), 3U) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "typing closed");
    EXPECT_EQ(seen[1], "turn ended");
    EXPECT_EQ(seen[2], "command");
  }
  // The callbacks hold a reference to the local vector, so they are taken out before it goes.
  qor_reactive::remove_turn_end_callback(turn_end);
  qor_core::remove_pending_edit_closer(input);
}

TEST_F(Menus, ToolbarDeclarationsInAMenuHandlerAreRebuiltAtTheEndOfTheRound) {
  // A value the handler would not store, so the 0 expected below also proves that the handler ran.
  std::size_t lists_inside = 99;
  const qor_core::CommandId id = qor_core::register_menu_handler(qor::share_fn<void()>([&] {
    qor_core::ItemSpec a;
    a.id = "a";
    qor_core::set_window_toolbar(qor_core::current_window_id(), {a});
    // Two declarations for the same window in one handler, yet only one header item list is
    // expected afterwards: the rebuild waits for the end of the round and happens once.
    qor_core::set_window_toolbar(qor_core::current_window_id(), {});
    lists_inside = script().header_item_lists.size();
  }));
  qor_core::menu_activate(id);
  EXPECT_EQ(lists_inside, 0U);
  EXPECT_EQ(script().header_item_lists.size(), 1U);
}

TEST_F(Menus, ScopedHandlersGoWithTheirOwner) {
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(qor_reactive::root_owner());
  // The registration belongs to whichever owner is current, so it has to run inside with_owner to
  // be tied to the one disposed below.
  const qor_core::CommandId id = qor_reactive::with_owner(
      owner, [] { return qor_core::register_scoped_menu_handler(qor::share_fn<void()>([] {})); });
  EXPECT_TRUE(qor_core::menu_handler(id));
  qor_reactive::dispose_owner(owner);
  EXPECT_FALSE(qor_core::menu_handler(id));
}

TEST_F(Menus, TheStandardEditMenuListsItsRolesInOrder) {
  std::optional<MenuItem> edit = qor_core::standard_menu(true, MenuBarRole::Edit);
  ASSERT_TRUE(edit);
  EXPECT_EQ(roles_of(*edit),
            (std::vector<std::optional<MenuRole>>{MenuRole::Undo, MenuRole::Redo, std::nullopt,
                                                  MenuRole::Cut, MenuRole::Copy, MenuRole::Paste,
                                                  MenuRole::Delete, MenuRole::SelectAll}));
  EXPECT_EQ(std::get<menu::Submenu>(edit->entry).role, MenuBarRole::Edit);
  EXPECT_EQ(label_of(*edit), "Edit");
  EXPECT_EQ(roles_of(*qor_core::standard_menu(false, MenuBarRole::View)),
            std::vector<std::optional<MenuRole>>{MenuRole::Fullscreen});
  // Help has a standard menu with no entries, while Other has no standard menu at all and gives an
  // empty optional.
  EXPECT_TRUE(roles_of(*qor_core::standard_menu(false, MenuBarRole::Help)).empty());
  EXPECT_FALSE(qor_core::standard_menu(true, MenuBarRole::Other));
}

TEST_F(Menus, LabelsMatchWithoutMnemonicsCaseOrSurroundingSpace) {
  struct Case {
    const char* a;
    const char* b;
    // Mnemonic marks are dropped wherever they stand: "  E&dit " becomes "edit" after trimming and
    // folding case. Both marks of "&&" go too, so it equals the empty label.
    bool match;
  } cases[] = {{"&edit", "Edit", true}, {"  E&dit ", "edit", true}, {"Edit", "Edits", false},
               {"", "", true},          {"&&", "", true},           {"View", "Edit", false}};
  for (const Case& c : cases) EXPECT_EQ(qor_core::labels_match(c.a, c.b), c.match) << c.a;
}

TEST_F(Menus, ThePopoverBarOrdersMenusByRoleAndLayout) {
  // Traced: "&edit" has no role but matches Edit by label, so it takes that place and no standard
  // Edit is added. View is missing and comes from the standard menus. "Tools" matches nothing and
  // goes in the middle. "Mine" is placed by its role despite its label, and "Extra", with the role
  // Other, comes after it.
  std::vector<MenuItem> bar = qor_core::menu_for_popover_bar(
      1, {submenu("Tools"), submenu("&edit"), submenu("Mine", MenuBarRole::Help),
          submenu("Extra", MenuBarRole::Other)});
  std::vector<std::string> labels;
  for (const MenuItem& m : bar) labels.push_back(label_of(m));
  EXPECT_EQ(labels, (std::vector<std::string>{"&edit", "View", "Tools", "Mine", "Extra"}))
      << "File has no standard menu; the application's Help role menu is the trailing Help";

  // With no application menus at all, the bar is still filled from the standard ones.
  std::vector<MenuItem> trailing = qor_core::menu_for_popover_bar(1, {});
  EXPECT_EQ(label_of(trailing.back()), "Help");
  std::vector<MenuItem> layout0 = qor_core::menu_for_popover_bar(0, {});
  EXPECT_EQ(layout0.size(), 3U) << "Edit, View, then Help (no standard Window menu)";
}

TEST_F(Menus, InstallingTheSameMenusTwiceSetsTheBarOnce) {
  const std::vector<MenuItem> menus{submenu("File", MenuBarRole::File)};
  qor_core::install_menus(menus);
  // Installing compares with what is already set, and an equal list does not reach the backend.
  qor_core::install_menus(menus);
  EXPECT_EQ(menu_bar_calls(), 1U);
}

// The standard items show their labels from the framework's catalog in the language of the
// moment, and a change of language installs the bar again, though the application's menus stay
// the same.
TEST_F(Menus, StandardItemsFollowTheLanguage) {
  // The language has to be set before standard_menu is called, as the labels are looked up while
  // the menu is built.
  qor_localization::set_locale("fr");
  const std::optional<MenuItem> edit = qor_core::standard_menu(false, MenuBarRole::Edit);
  ASSERT_TRUE(edit);
  std::vector<std::string> labels;
  for (const MenuItem& entry : std::get<menu::Submenu>(edit->entry).entries) {
    // Skips the separator, so the eight entries of the Edit menu give seven labels.
    if (const auto* action = std::get_if<menu::Action>(&entry.entry)) {
      labels.push_back(action->label);
    }
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Annuler", "Rétablir", "Couper", "Copier", "Coller",
                                              "Supprimer", "Tout sélectionner"}));
  EXPECT_EQ(label_of(*edit), "Édition");

  // Leaves French before the first installation, so the later switch to German is the only change
  // of language the bar sees.
  qor_localization::set_locale("en");
  qor_core::install_menus({submenu("File", MenuBarRole::File)});
  // Runs whatever effects the installation left pending. The count of 1 shows that they do not
  // install the bar a second time.
  qor_reactive::drain_effects();
  EXPECT_EQ(menu_bar_calls(), 1U);
  qor_localization::set_locale("de");
  // The language change reaches the bar through an effect, so it has to be drained before the
  // count can rise.
  qor_reactive::drain_effects();
  EXPECT_EQ(menu_bar_calls(), 2U) << "installed again in the new language";
  // A newly built list with equal contents: menus are compared by value, not by identity.
  qor_core::install_menus({submenu("File", MenuBarRole::File)});
  EXPECT_EQ(menu_bar_calls(), 2U) << "the same menus in the same language";
}

TEST_F(Menus, StandardCommandsAreFilledInAndDroppedItemsLoseTheirHandlers) {
  qor_core::set_preferences_command_id(
      qor_core::register_menu_handler(qor::share_fn<void()>([] {})));
  qor_core::set_about_command_id(qor_core::register_menu_handler(qor::share_fn<void()>([] {})));
  const qor_core::CommandId gone = qor_core::register_menu_handler(qor::share_fn<void()>([] {}));
  menu::Action placed;
  // Only the role is given. Installing has to fill in the command id, which is checked against
  // ids.preferences below.
  placed.role = qor_core::MenuRole::Preferences;
  menu::Action item;
  item.label = "Go";
  item.command = gone;
  qor_core::install_menus({submenu("App", std::nullopt, {MenuItem{placed}, MenuItem{item}}),
                           submenu("Help", MenuBarRole::Help)});
  // A copy, so the references app and help taken from it do not depend on the installed menus.
  std::vector<MenuItem> installed = qor_core::installed_menus();
  const auto ids = qor_core::standard_command_ids();
  const auto& app = std::get<menu::Submenu>(installed[0].entry);
  EXPECT_EQ(app.entries.size(), 2U) << "the placed Preferences item keeps its place";
  EXPECT_EQ(std::get<menu::Action>(app.entries[0].entry).command, ids.preferences);
  const auto& help = std::get<menu::Submenu>(installed[1].entry);
  // The Help menu was passed in empty, so its single entry is the About item that installing
  // added. Preferences is not added as well, since the App menu already places it.
  ASSERT_EQ(help.entries.size(), 1U);
  EXPECT_EQ(std::get<menu::Action>(help.entries[0].entry).command, ids.about);

  // The App menu is gone from this list, and "Go" with it, so the handler of that item must be
  // dropped. The Preferences handler survives although its placed item went too.
  qor_core::install_menus({submenu("Help", MenuBarRole::Help)});
  EXPECT_FALSE(qor_core::menu_handler(gone));
  EXPECT_TRUE(qor_core::menu_handler(ids.preferences)) << "standard commands stay";
}

TEST_F(Menus, UndoAndStandardCommandsReachTheirHandlers) {
  std::vector<std::string> heard;
  // With no handler set, the call reports false instead of failing.
  EXPECT_FALSE(qor_core::invoke_undo_redo(true));
  qor_core::set_undo_redo_handler(
      qor::share_fn<void(bool)>([&](bool redo) { heard.push_back(redo ? "redo" : "undo"); }));
  qor_core::set_standard_command_handler(qor::share_fn<void(std::uint8_t)>(
      [&](std::uint8_t command) { heard.push_back("edit " + std::to_string(command)); }));
  // Undo and redo have an id each but share one handler, which tells them apart by the flag it
  // receives.
  qor_core::menu_activate(qor_core::undo_redo_command_id(false));
  qor_core::menu_activate(qor_core::undo_redo_command_id(true));
  qor_core::menu_activate(qor_core::standard_command_id(2));
  EXPECT_EQ(heard, (std::vector<std::string>{"undo", "redo", "edit 2"}));
}

}  // namespace
}  // namespace menus_test

namespace menus_test {
namespace {

// Adds nothing to the tree fixture; it only gives these tests a suite name of their own.
class LauncherShortcuts : public qor_core_test::TreeFixture {};

TEST_F(LauncherShortcuts, PublishesOnlyWhatThereIsOrWhatMustBeCleared) {
  EXPECT_FALSE(qor_core::publish_launcher_shortcuts()) << "nothing to publish, nothing before";
  qor_core::register_launcher_shortcut("app://new", "New");
  // An action with neither label nor command. Only the registered shortcut is in the list below,
  // so the blank entry is left out.
  qor_core::set_launcher_entries({MenuItem{menu::Action{}}});
  std::vector<MenuItem> items = qor_core::launcher_shortcuts();
  ASSERT_EQ(items.size(), 1U);
  const auto& action = std::get<menu::Action>(items[0].entry);
  EXPECT_EQ(action.element_id, "\tshortcut:app://new");
  // The shortcut uses the same id as the named command, so activating it takes the same path as
  // ANamedCommandQueuesItsNameAsAUrl.
  EXPECT_EQ(action.command, qor_core::named_command_id("app://new"));
  EXPECT_TRUE(qor_core::publish_launcher_shortcuts());

  // Empties the registered shortcuts directly in the registry. With the entries emptied as well,
  // nothing is left to publish.
  qor_core::command_registry().borrow_mut()->launcher_shortcuts.clear();
  qor_core::set_launcher_entries({});
  // The list is now empty but the last one published was not, so one more publication is due to
  // clear it. After that both are empty and the next call returns false.
  EXPECT_TRUE(qor_core::publish_launcher_shortcuts()) << "clears what was published";
  EXPECT_FALSE(qor_core::publish_launcher_shortcuts());
}

}  // namespace
}  // namespace menus_test
