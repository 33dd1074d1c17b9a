// Label and enabled-state changes of command items written into the installed menu.
#include "menus/menu_patch.hpp"

#include <string>
#include <utility>
#include <variant>

#include "fmt/format.h"
#include "menus/menu_model.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Compares one level and the levels below it; false at the first difference a patch cannot
// carry.
bool collect_patches(const std::vector<qor_core::MenuItem>& shown,
                     const std::vector<qor_core::MenuItem>& next,
                     std::vector<CommandItemPatch>& patches) {
  if (shown.size() != next.size()) return false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto& was = shown[i].entry;
    const auto& now = next[i].entry;
    if (was.index() != now.index()) return false;
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&now)) {
      const auto& before = std::get<qor_core::menu::Submenu>(was);
      if (submenu->label != before.label || submenu->role != before.role) return false;
      if (!collect_patches(before.entries, submenu->entries, patches)) return false;
    } else if (const auto* action = std::get_if<qor_core::menu::Action>(&now)) {
      const auto& before = std::get<qor_core::menu::Action>(was);
      if (action->command == 0) {
        if (*action != before) return false;
        continue;
      }
      qor_core::menu::Action same = *action;
      same.label = before.label;
      same.enabled = before.enabled;
      if (same != before) return false;
      // An item without a label shows its role's: a label gained or lost takes a new model.
      if (action->label.empty() != before.label.empty()) return false;
      CommandItemPatch patch{action->command, std::nullopt, std::nullopt};
      if (action->label != before.label) patch.label = action->label;
      if (action->enabled != before.enabled) patch.enabled = action->enabled;
      if (patch.label || patch.enabled) patches.push_back(std::move(patch));
    }
  }
  return true;
}

// Relabels every item of `menu` and the menus linked below it that runs `detailed`; answers how
// many were relabelled.
int relabel_items(GMenuModel* menu, const std::string& detailed, const std::string& label) {
  int relabelled = 0;
  const gint count = g_menu_model_get_n_items(menu);
  for (gint i = 0; i < count; ++i) {
    gchar* action = nullptr;
    if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      const qor_core::GOwned<gchar> held(action);
      if (detailed == action && G_IS_MENU(menu)) {
        const auto item =
            qor_core::GRef<GMenuItem>::adopt(g_menu_item_new_from_model(menu, i));
        g_menu_item_set_label(item.get(), label.c_str());
        // The parent menu and the items around stay; only this item is replaced.
        g_menu_remove(G_MENU(menu), i);
        g_menu_insert_item(G_MENU(menu), i, item.get());
        ++relabelled;
      }
    }
    GMenuLinkIter* links = g_menu_model_iterate_item_links(menu, i);
    GMenuModel* linked = nullptr;
    while (g_menu_link_iter_get_next(links, nullptr, &linked)) {
      relabelled += relabel_items(linked, detailed, label);
      g_object_unref(linked);
    }
    g_object_unref(links);
  }
  return relabelled;
}

}  // namespace

std::optional<std::vector<CommandItemPatch>> command_item_patches(
    const std::vector<qor_core::MenuItem>& shown, const std::vector<qor_core::MenuItem>& next) {
  std::vector<CommandItemPatch> patches;
  if (!collect_patches(shown, next, patches)) return std::nullopt;
  return patches;
}

bool apply_command_item_patches(GMenu* model, GSimpleActionGroup* group,
                                const std::vector<CommandItemPatch>& patches) {
  for (const CommandItemPatch& patch : patches) {
    const std::string name = fmt::format("a{}", patch.command);
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name.c_str());
    if (action == nullptr || !G_IS_SIMPLE_ACTION(action)) return false;
    if (patch.enabled) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), *patch.enabled);
    if (patch.label) {
      const std::string detailed = fmt::format("{}.{}", kMenuActionPrefix, name);
      if (relabel_items(G_MENU_MODEL(model), detailed, *patch.label) == 0) return false;
    }
  }
  return true;
}

}  // namespace qor_toolkit_gtk
