// Loom's Edit menu follows its undo history: Undo and Redo are enabled only with a step to take
// and named after that step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/menus.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"

namespace qorapp::edit_menu_gui_test {
namespace {

// How the installed menu bar shows the item of `command`: its label and enabled flag.
struct Shown {
  std::string label;
  bool enabled = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::optional<Shown> shown(const std::vector<qor_core::MenuItem>& items,
                           qor_core::CommandId command) {
  for (const qor_core::MenuItem& item : items) {
    if (const auto* action = std::get_if<qor_core::menu::Action>(&item.entry)) {
      if (action->command == command) return Shown{action->label, action->enabled != 0};
    } else if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&item.entry)) {
      if (auto found = shown(submenu->entries, command)) return found;
    }
  }
  return std::nullopt;
}

class EditMenu : public test_support::LoomWindowTest {
 protected:
  EditMenu() : LoomWindowTest("dev.qor.loom.EditMenuTest") {}
  static std::optional<Shown> undo() {
    return shown(qor_core::installed_menus(), qor_core::undo_redo_command_id(false));
  }
  static std::optional<Shown> redo() {
    return shown(qor_core::installed_menus(), qor_core::undo_redo_command_id(true));
  }
};

TEST_F(EditMenu, UndoAndRedoFollowTheHistory) {
  const RootContent content =
      qor_reactive::with_owner(owner_, [] { return prepare_root_content(); });
  qor_reactive::drain_effects();
  EXPECT_EQ(undo(), (Shown{"Undo", false}));
  EXPECT_EQ(redo(), (Shown{"Redo", false}));

  qor_reactive::with_owner(owner_, [&] { content.scene.create_item(); });
  qor_reactive::drain_effects();
  EXPECT_EQ(undo(), (Shown{"Undo New Item", true}));
  EXPECT_EQ(redo(), (Shown{"Redo", false}));

  ASSERT_TRUE(content.history->undo());
  qor_reactive::drain_effects();
  EXPECT_EQ(undo(), (Shown{"Undo", false}));
  EXPECT_EQ(redo(), (Shown{"Redo New Item", true}));
}

}  // namespace
}  // namespace qorapp::edit_menu_gui_test
