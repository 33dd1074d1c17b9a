// Label and enabled-state changes of command items written into the installed menu.
#include "menus/menu_patch.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// Blocks the "items-changed" handlers of `menu` (the views that follow it) and answers them.
std::vector<gulong> block_items_changed(GMenuModel* menu) {
  const guint signal = g_signal_lookup("items-changed", G_TYPE_MENU_MODEL);
  const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  std::vector<gulong> blocked;
  while (const gulong handler =
             g_signal_handler_find(menu, match, signal, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(menu, handler);
    blocked.push_back(handler);
  }
  return blocked;
}

// Relabels every item of `menu` and the menus linked below it that runs `detailed`; answers how
// many were relabelled.
int relabel_items(GMenuModel* menu, const std::string& detailed, const std::string& label,
                  RelabelNotice notice) {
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
        // The parent menu and the items around stay; only this item is replaced. Unheard, the
        // views keep the count and places they know, and the button they built.
        const std::vector<gulong> quiet =
            notice == RelabelNotice::Unheard ? block_items_changed(menu) : std::vector<gulong>();
        g_menu_remove(G_MENU(menu), i);
        g_menu_insert_item(G_MENU(menu), i, item.get());
        for (const gulong handler : quiet) g_signal_handler_unblock(menu, handler);
        ++relabelled;
      }
    }
    const auto links =
        qor_core::GRef<GMenuLinkIter>::adopt(g_menu_model_iterate_item_links(menu, i));
    GMenuModel* next = nullptr;
    while (g_menu_link_iter_get_next(links.get(), nullptr, &next)) {
      const auto linked = qor_core::GRef<GMenuModel>::adopt(next);
      relabelled += relabel_items(linked.get(), detailed, label, notice);
    }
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

std::string item_action_name(std::uint64_t command) {
  return fmt::format("{}.a{}", kMenuActionPrefix, command);
}

bool apply_command_item_patches(GMenu* model, GSimpleActionGroup* group, RelabelNotice notice,
                                const std::vector<CommandItemPatch>& patches) {
  for (const CommandItemPatch& patch : patches) {
    const std::string name = fmt::format("a{}", patch.command);
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group), name.c_str());
    if (action == nullptr || !G_IS_SIMPLE_ACTION(action)) return false;
    if (patch.enabled) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), *patch.enabled);
    if (patch.label) {
      const std::string detailed = item_action_name(patch.command);
      if (relabel_items(G_MENU_MODEL(model), detailed, *patch.label, notice) == 0) return false;
    }
  }
  return true;
}

void tell_relabelled(GMenu* model, const std::string& detailed, const std::string& label) {
  relabel_items(G_MENU_MODEL(model), detailed, label, RelabelNotice::Told);
}

}  // namespace qor_toolkit_gtk
