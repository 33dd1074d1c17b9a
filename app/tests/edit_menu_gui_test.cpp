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

// The first item, at any depth, that `matches`.
template <class Match>
std::optional<Shown> shown_where(const std::vector<qor_core::MenuItem>& items,
                                 const Match& matches) {
  for (const qor_core::MenuItem& item : items) {
    if (const auto* action = std::get_if<qor_core::menu::Action>(&item.entry)) {
      if (matches(*action)) return Shown{action->label, action->enabled != 0};
    } else if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&item.entry)) {
      if (auto found = shown_where(submenu->entries, matches)) return found;
    }
  }
  return std::nullopt;
}

std::optional<Shown> shown(const std::vector<qor_core::MenuItem>& items,
                           qor_core::CommandId command) {
  return shown_where(
      items, [command](const qor_core::menu::Action& action) { return action.command == command; });
}

// The label of the first item of the shown menu model, at any depth, whose action is `action`;
// empty when there is none.
std::string shown_label(GMenuModel* model, const std::string& action) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* name = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &name)) {
      const bool found = action == name;
      g_free(name);
      gchar* label = nullptr;
      if (found && g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
        std::string text(label);
        g_free(label);
        return text;
      }
    }
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      GMenuModel* linked = g_menu_model_get_item_link(model, i, link);
      if (linked == nullptr) continue;
      std::string text = shown_label(linked, action);
      g_object_unref(linked);
      if (!text.empty()) return text;
    }
  }
  return {};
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

// Edit ▸ Delete is enabled exactly when an item is selected, as the toolbar's trash is.
TEST_F(EditMenu, DeleteIsEnabledOnlyWithASelection) {
  const auto delete_item = [] {
    return shown_where(qor_core::installed_menus(), [](const qor_core::menu::Action& action) {
      return action.label == "Delete";
    });
  };
  const RootContent content =
      qor_reactive::with_owner(owner_, [] { return prepare_root_content(); });
  qor_reactive::drain_effects();
  EXPECT_EQ(delete_item(), (Shown{"Delete", false})) << "nothing selected";

  qor_reactive::with_owner(owner_, [&] { content.scene.create_item(); });
  qor_reactive::drain_effects();
  ASSERT_TRUE(content.scene.selected.get_untracked()) << "a new item is selected";
  EXPECT_EQ(delete_item(), (Shown{"Delete", true}));

  content.scene.selected.set(std::nullopt);
  qor_reactive::drain_effects();
  EXPECT_EQ(delete_item(), (Shown{"Delete", false})) << "the selection cleared";
}

// An edit renames Undo in the bar already shown: the window keeps its one bar and its model.
TEST_F(EditMenu, AnEditRenamesUndoInTheShownBar) {
  const RootContent content =
      qor_reactive::with_owner(owner_, [] { return prepare_root_content(); });
  qor_reactive::drain_effects();
  const std::vector<GtkWidget*> bars =
      test_support::widgets_of_type(main_.window, GTK_TYPE_POPOVER_MENU_BAR);
  ASSERT_EQ(bars.size(), 1u);
  GMenuModel* model = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bars[0]));
  // Held, so a replaced bar is seen as replaced rather than read after it is gone.
  const auto held_bar = qor_core::GRef<GtkWidget>::retain(bars[0]);
  const auto held_model = qor_core::GRef<GMenuModel>::retain(model);
  const std::string undo_action =
      "qormenu.a" + std::to_string(qor_core::undo_redo_command_id(false));
  EXPECT_EQ(shown_label(model, undo_action), "Undo");

  qor_reactive::with_owner(owner_, [&] { content.scene.create_item(); });
  qor_reactive::drain_effects();
  EXPECT_EQ(test_support::widgets_of_type(main_.window, GTK_TYPE_POPOVER_MENU_BAR), bars);
  EXPECT_EQ(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bars[0])), model);
  EXPECT_EQ(shown_label(model, undo_action), "Undo New Item");
  EXPECT_TRUE(gtk_widget_activate_action(main_.content, undo_action.c_str(), nullptr));
}

}  // namespace
}  // namespace qorapp::edit_menu_gui_test
