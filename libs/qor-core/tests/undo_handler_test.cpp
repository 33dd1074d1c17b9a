// The installed undo history: Undo and Redo reach it in one batch, the Edit menu's state follows
// its four signals, and the Undo and Redo keys reach it without an Edit menu.
#include "qor_core/undo_handler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "qor_core/commands.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/menus.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace undo_handler_test {
namespace {

using qor_core::UndoMenuState;
using qor_reactive::Signal;

// The shape of the model's history: two steps and four signals. Each step writes both flags,
// as a replay that changes several values does.
struct FakeHistory {
  FakeHistory()
      : can_undo(Signal<bool>::create(false)),
        can_redo(Signal<bool>::create(false)),
        undo_label(Signal<std::string>::create("")),
        redo_label(Signal<std::string>::create("")) {}
  bool undo() {
    ++undos;
    can_undo.set(false);
    can_redo.set(true);
    return true;
  }
  bool redo() {
    ++redos;
    can_undo.set(true);
    can_redo.set(false);
    return true;
  }
  int undos = 0;
  int redos = 0;
  Signal<bool> can_undo;
  Signal<bool> can_redo;
  Signal<std::string> undo_label;
  Signal<std::string> redo_label;
};

class UndoHandler : public qor_core_test::TreeFixture {
 protected:
  std::optional<UndoMenuState> menu_state() {
    return tree([](qor_core::Tree& t) { return tree_data(t).undo_menu_state; });
  }
};

TEST_F(UndoHandler, UndoAndRedoReachTheHistoryAndTheirEffectsRunOnce) {
  auto history = std::make_shared<FakeHistory>();
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  int runs = 0;
  qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    qor_reactive::Effect::create([&] {
      (void)history->can_undo.get();
      (void)history->can_redo.get();
      ++runs;
    });
  });
  runs = 0;
  qor_core::menu_activate(qor_core::undo_redo_command_id(false));
  EXPECT_EQ(history->undos, 1);
  EXPECT_EQ(runs, 1) << "both writes of the step, one effect run";
  EXPECT_TRUE(qor_core::invoke_undo_redo(true));
  EXPECT_EQ(history->redos, 1);
  EXPECT_EQ(runs, 2);
}

TEST_F(UndoHandler, TheEditMenuShowsTheHistoryAndOnlyItsChanges) {
  auto history = std::make_shared<FakeHistory>();
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  EXPECT_EQ(menu_state(), (UndoMenuState{"", "", false, false})) << "the first run applies";

  qor_reactive::batch([&] {
    history->undo_label.set("Undo Rename");
    history->can_undo.set(true);
  });
  qor_reactive::flush_effects();
  EXPECT_EQ(menu_state(), (UndoMenuState{"Undo Rename", "", true, false}));

  // A new history replaces the old one: the old one's signals no longer reach the menu.
  auto second = std::make_shared<FakeHistory>();
  qor_core::install_undo_handler(qor_core::undo_source_of(second));
  EXPECT_EQ(menu_state(), (UndoMenuState{"", "", false, false}));
  history->redo_label.set("Redo Rename");
  qor_reactive::flush_effects();
  EXPECT_EQ(menu_state(), (UndoMenuState{"", "", false, false}));
  qor_core::invoke_undo_redo(false);
  EXPECT_EQ(history->undos, 0);
  EXPECT_EQ(second->undos, 1);
}

// An action item running `command`, as the Edit menu's Undo and Redo items are converted.
qor_core::MenuItem action_item(qor_core::CommandId command) {
  qor_core::menu::Action action;
  action.command = command;
  return qor_core::MenuItem{action};
}

// The Undo and Redo keys of a window whose menus do not bind them run the history's steps while
// it has one to take; otherwise, and once menu items bind them, they go on to the focused widget.
TEST_F(UndoHandler, TheUndoKeysTakeTheHistorysStepsWhereNoMenuItemBindsThem) {
  using qor_core::undo_key_command;
  const qor_core::CommandId undo = qor_core::undo_redo_command_id(false);
  const qor_core::CommandId redo = qor_core::undo_redo_command_id(true);
  EXPECT_EQ(undo_key_command(false), std::nullopt) << "no history installed";

  auto history = std::make_shared<FakeHistory>();
  qor_core::install_undo_handler(qor_core::undo_source_of(history));
  EXPECT_EQ(undo_key_command(false), std::nullopt) << "nothing to undo";
  EXPECT_EQ(undo_key_command(true), std::nullopt) << "nothing to redo";
  history->can_undo.set(true);
  EXPECT_EQ(undo_key_command(false), undo);
  EXPECT_EQ(undo_key_command(true), std::nullopt);
  qor_core::menu_activate(undo);
  EXPECT_EQ(history->undos, 1);
  EXPECT_EQ(undo_key_command(false), std::nullopt);
  EXPECT_EQ(undo_key_command(true), redo);

  // Menus without the two items leave the keys to the history; items that run them bind them.
  qor_core::install_menus({qor_core::MenuItem{qor_core::menu::Submenu{"File", {}, std::nullopt}}});
  EXPECT_EQ(undo_key_command(true), redo);
  qor_core::install_menus({qor_core::MenuItem{qor_core::menu::Submenu{
      "Edit", {action_item(undo), action_item(redo)}, qor_core::MenuBarRole::Edit}}});
  EXPECT_EQ(undo_key_command(true), std::nullopt);
  history->can_undo.set(true);
  EXPECT_EQ(undo_key_command(false), std::nullopt);
}

// A history that takes a closer of open typing, as the model's does.
struct ClosingHistory : FakeHistory {
  void set_pending_edit_closer(qor::SharedFn<void()> closer) { pending_edit_closer = closer; }
  qor::SharedFn<void()> pending_edit_closer;
};

// Installing hands the history the core's closer: asked to end open typing, it reaches every
// text input's closer registered with the core, and only while it is registered.
TEST_F(UndoHandler, AnInstalledHistoryEndsOpenTypingThroughTheCore) {
  auto history = std::make_shared<ClosingHistory>();
  const qor_core::UndoSource source = qor_core::undo_source_of(history);
  ASSERT_TRUE(source.take_pending_edit_closer);
  EXPECT_FALSE(history->pending_edit_closer) << "handed over when installed, not before";
  qor_core::install_undo_handler(source);
  ASSERT_TRUE(history->pending_edit_closer);

  int closed = 0;
  const qor_core::CommandId input =
      qor_core::add_pending_edit_closer(qor::share_fn<void()>([&closed] { ++closed; }));
  (*history->pending_edit_closer)();
  EXPECT_EQ(closed, 1);
  qor_core::remove_pending_edit_closer(input);
  (*history->pending_edit_closer)();
  EXPECT_EQ(closed, 1);

  EXPECT_FALSE(qor_core::undo_source_of(std::make_shared<FakeHistory>()).take_pending_edit_closer)
      << "a history without the setter is given none";
}

}  // namespace
}  // namespace undo_handler_test
