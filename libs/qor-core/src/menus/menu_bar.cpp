// Assembling the menu bar from the application's menus and the framework's standard ones.
#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <utility>

#include "menus/command_state.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_core {
namespace {

// What the Undo and Redo items show; none until a history is installed.
struct UndoItemsState {
  std::optional<UndoMenuState> shown;
};
thread_local constinit qor::ThreadSlot<UndoItemsState> t_undo_items{"undo menu items"};

// The language the installed bar's texts are in, and whether a change of language installs the
// bar again.
struct MenuLanguage {
  // Compared in install_menus, because the kept bar holds no role labels and so looks the same in
  // two languages.
  std::string shown_in;
  bool followed = false;
};
thread_local constinit qor::ThreadSlot<MenuLanguage> t_menu_language{"menu bar language"};

// menu_role_label_key indexes this table by the role's numeric value, so its order must match
// MenuRole: value 4 gives "qor_undo". A role moved in one place must be moved in the other.
constexpr std::array<std::string_view, 15> kRoleLabelKeys = {
    "qor_cut",      "qor_copy",   "qor_paste",      "qor_select_all", "qor_undo",
    "qor_redo",     "qor_delete", "qor_about",      "qor_quit",       "qor_preferences",
    "qor_minimize", "qor_close",  "qor_fullscreen", "qor_new_window", "qor_check_for_updates"};

// Read untracked, so an effect that installs menus does not come to depend on the language through
// this call.
std::string current_locale() { return qor_localization::locale_signal().get_untracked(); }

// A change of language installs the bar again, so that the texts the framework gives it (the
// standard items' labels, the standard menus' titles) follow, also when no text of the
// application's own menus changed.
void follow_language() {
  MenuLanguage& language = t_menu_language.get();
  if (language.followed) return;
  language.followed = true;
  // The watch belongs to the root owner, so it outlives whichever owner happens to be current at
  // the first install. The flag above keeps later installs from adding a second watch.
  qor_reactive::with_owner(qor_reactive::root_owner(), [] {
    qor_reactive::Effect::watch([] { return qor_localization::locale_signal().get(); },
                                [](const std::string&) { menu_model_snapshot(); });
  });
}

// Items of a standard role without a label of their own show the role's label from the
// framework's catalog, in the current language.
void label_role_items(std::vector<MenuItem>& items) {
  for (MenuItem& item : items) {
    if (auto* action = std::get_if<menu::Action>(&item.entry)) {
      // A label given by the application wins, and an action without a role has no catalog text to
      // take.
      if (!action->label.empty() || !action->role) continue;
      const std::string_view key = menu_role_label_key(*action->role);
      if (key.empty()) continue;
      std::string text = qor_reactive::untracked([&] { return qor_localization::tr(key); });
      // A text that starts with this bracket is taken as a missing translation; the label then
      // stays empty instead of showing the placeholder.
      if (!text.starts_with("\u27e8")) action->label = std::move(text);
    } else if (auto* submenu = std::get_if<menu::Submenu>(&item.entry)) {
      label_role_items(submenu->entries);
    }
  }
}

// standard_menu dereferences this answer unchecked, so a role it can build must have a key here.
std::optional<std::string_view> title_key(MenuBarRole role) {
  switch (role) {
    case MenuBarRole::File:
      return "qor_file";
    case MenuBarRole::Edit:
      return "qor_edit";
    case MenuBarRole::View:
      return "qor_view";
    case MenuBarRole::Window:
      return "qor_window";
    case MenuBarRole::Help:
      return "qor_help";
    default:
      return std::nullopt;
  }
}

// The localized title; none when the catalog has no text for the key.
std::optional<std::string> localized_title(std::string_view key) {
  std::string text = qor_reactive::untracked([&] { return qor_localization::tr(key); });
  if (text.empty() || text.starts_with("\u27e8")) return std::nullopt;
  return text;
}

// With command 0 the item carries its role alone, and functions such as add_preferences may fill
// in a command later.
MenuItem role_item(MenuRole role, CommandId command = 0) {
  menu::Action action;
  action.command = command;
  action.role = role;
  return MenuItem{std::move(action)};
}

MenuItem separator() { return MenuItem{menu::Separator{}}; }

// A submenu marked None counts as having no role, so menu_for_popover_bar sorts it with the
// application's other menus.
std::optional<MenuBarRole> submenu_role(const MenuItem& item) {
  const auto* submenu = std::get_if<menu::Submenu>(&item.entry);
  if (submenu == nullptr || !submenu->role || *submenu->role == MenuBarRole::None) {
    return std::nullopt;
  }
  return submenu->role;
}

// Looks for the menu in three steps: one given with this role, then one whose title matches the
// role's localized title, then the framework's standard one. A menu found is moved out and erased
// from its list, so it cannot be placed twice.
std::optional<MenuItem> take_menu_for_role(MenuBarRole role, std::vector<MenuItem>& role_menus,
                                           std::vector<MenuItem>& other_menus, bool help_items) {
  auto given = std::find_if(role_menus.begin(), role_menus.end(),
                            [&](const MenuItem& m) { return submenu_role(m) == role; });
  if (given != role_menus.end()) {
    MenuItem taken = std::move(*given);
    role_menus.erase(given);
    return taken;
  }
  if (std::optional<std::string_view> key = title_key(role)) {
    if (std::optional<std::string> title = localized_title(*key)) {
      auto named = std::find_if(other_menus.begin(), other_menus.end(), [&](const MenuItem& m) {
        const auto* submenu = std::get_if<menu::Submenu>(&m.entry);
        return submenu != nullptr && labels_match(submenu->label, *title);
      });
      if (named != other_menus.end()) {
        MenuItem taken = std::move(*named);
        other_menus.erase(named);
        return taken;
      }
    }
  }
  // File, Window and Other have no standard menu, so for these the answer is none and the bar
  // simply goes without.
  return standard_menu(help_items, role);
}

// Calls `visit` on every action, submenus entered; stops when it answers true.
template <class F>
bool any_action(std::vector<MenuItem>& items, F&& visit) {
  for (MenuItem& item : items) {
    if (auto* action = std::get_if<menu::Action>(&item.entry)) {
      if (visit(*action)) return true;
    } else if (auto* submenu = std::get_if<menu::Submenu>(&item.entry)) {
      if (any_action(submenu->entries, visit)) return true;
    }
  }
  return false;
}

void collect_ids(const std::vector<MenuItem>& items, std::vector<CommandId>& ids) {
  for (const MenuItem& item : items) {
    if (const auto* action = std::get_if<menu::Action>(&item.entry)) {
      // Items without a command have no handler to track when the bar is replaced.
      if (action->command != 0) ids.push_back(action->command);
    } else if (const auto* submenu = std::get_if<menu::Submenu>(&item.entry)) {
      collect_ids(submenu->entries, ids);
    }
  }
}

menu::Submenu* first_submenu(std::vector<MenuItem>& menus) {
  for (MenuItem& item : menus) {
    if (auto* submenu = std::get_if<menu::Submenu>(&item.entry)) return submenu;
  }
  return nullptr;
}

// A Preferences item anywhere in the menus counts as placed, even with a command of its own; one
// with command 0 is given `id`. This also keeps a reinstalled bar from gaining a second item.
void add_preferences(std::vector<MenuItem>& menus, CommandId id) {
  if (id == 0) return;
  const bool placed = any_action(menus, [&](menu::Action& action) {
    if (action.role != MenuRole::Preferences) return false;
    if (action.command == 0) action.command = id;
    return true;
  });
  if (placed) return;
  MenuItem item = role_item(MenuRole::Preferences, id);
  std::get<menu::Action>(item.entry).shortcut = MenuShortcut{",", true, false, false, false};
  // Without any submenu to join, the item stands at the top level of the bar.
  if (menu::Submenu* first = first_submenu(menus)) {
    first->entries.push_back(separator());
    first->entries.push_back(std::move(item));
  } else {
    menus.push_back(std::move(item));
  }
}

void add_help_items(std::vector<MenuItem>& menus, CommandId about, CommandId updates) {
  if (about == 0 && updates == 0) return;
  bool about_placed = false;
  bool updates_placed = false;
  any_action(menus, [&](menu::Action& action) {
    if (action.role == MenuRole::About && about != 0) {
      if (action.command == 0) action.command = about;
      // Unlike in add_preferences, an item with another command does not count. With `about` 7 and
      // an About item on command 9, that item keeps 9 and a new one with 7 is created.
      about_placed = about_placed || action.command == about;
    } else if (action.role == MenuRole::CheckForUpdates && updates != 0) {
      if (action.command == 0) action.command = updates;
      updates_placed = updates_placed || action.command == updates;
    }
    // Answering false keeps the walk going, so later About and update items without a command are
    // filled in too.
    return false;
  });
  std::vector<MenuItem> created;
  if (about != 0 && !about_placed) created.push_back(role_item(MenuRole::About, about));
  if (updates != 0 && !updates_placed) {
    created.push_back(role_item(MenuRole::CheckForUpdates, updates));
  }
  if (created.empty()) return;
  const std::optional<std::string> help_title = localized_title("qor_help");
  for (MenuItem& item : menus) {
    auto* submenu = std::get_if<menu::Submenu>(&item.entry);
    if (submenu == nullptr) continue;
    // The created items join the first Help menu, known by its role or by a label equal to the
    // localized title. If the bar has none, they are not added.
    if (submenu->role == MenuBarRole::Help || (help_title && submenu->label == *help_title)) {
      std::move(created.begin(), created.end(), std::back_inserter(submenu->entries));
      return;
    }
  }
}

// The Undo and Redo items enabled only when there is a step to take, and named after it
// ("Undo New Item").
void show_undo_items(std::vector<MenuItem>& menus, const StandardCommandIds& ids,
                     const UndoMenuState& state) {
  if (ids.undo == 0 && ids.redo == 0) return;
  const auto named = [](std::string_view key, const std::string& step) {
    std::string text = qor_reactive::untracked([&] { return qor_localization::tr(key); });
    return step.empty() ? text : text + " " + step;
  };
  const std::string undo = named("qor_undo", state.undo_label);
  const std::string redo = named("qor_redo", state.redo_label);
  any_action(menus, [&](menu::Action& action) {
    // Either of the two ids may still be 0 when the other is set. Without this check, an item that
    // has no command would match that 0 and be relabelled as Undo or Redo.
    if (action.command == 0) return false;
    if (action.command == ids.undo) {
      action.label = undo;
      action.enabled = state.can_undo ? 1 : 0;
    } else if (action.command == ids.redo) {
      action.label = redo;
      action.enabled = state.can_redo ? 1 : 0;
    }
    return false;
  });
}

}  // namespace

// A value beyond the table answers an empty key, which label_role_items skips.
std::string_view menu_role_label_key(MenuRole role) noexcept {
  const auto index = static_cast<std::size_t>(role);
  return index < kRoleLabelKeys.size() ? kRoleLabelKeys[index] : std::string_view();
}

// Compares titles without mnemonic marks, outer white space and ASCII case: "&File " and "file"
// both become "file". Letters outside ASCII must match exactly.
bool labels_match(std::string_view a, std::string_view b) {
  auto normal = [](std::string_view text) {
    std::string plain;
    for (char c : text) {
      if (c != '&') plain.push_back(c);
    }
    return qor::ascii_lower(qor::trim_ws(plain));
  };
  return normal(a) == normal(b);
}

// Builds the framework's own Edit, View or Help menu and answers none for other roles. Edit and
// View items carry roles without commands. Without `include_help_items` the Help menu comes out
// with no entries.
std::optional<MenuItem> standard_menu(bool include_help_items, MenuBarRole role) {
  std::vector<MenuItem> entries;
  switch (role) {
    case MenuBarRole::Edit:
      entries = {
          role_item(MenuRole::Undo),   role_item(MenuRole::Redo),     separator(),
          role_item(MenuRole::Cut),    role_item(MenuRole::Copy),     role_item(MenuRole::Paste),
          role_item(MenuRole::Delete), role_item(MenuRole::SelectAll)};
      break;
    case MenuBarRole::View:
      entries = {role_item(MenuRole::Fullscreen)};
      break;
    case MenuBarRole::Help:
      if (include_help_items) {
        const StandardCommandIds ids = command_registry().borrow()->standard;
        entries.push_back(role_item(MenuRole::About, ids.about));
        // The update item appears only when its command has been created, while About is listed
        // even with command 0.
        if (ids.check_for_updates != 0) {
          entries.push_back(role_item(MenuRole::CheckForUpdates, ids.check_for_updates));
        }
      }
      break;
    default:
      return std::nullopt;
  }
  label_role_items(entries);
  const std::string_view key = *title_key(role);
  return MenuItem{menu::Submenu{qor_reactive::untracked([&] { return qor_localization::tr(key); }),
                                std::move(entries), role}};
}

// Orders the bar as File, Edit, View, the application's other menus, the layout's trailing menus,
// then role menus left over. For layout 1, a Help role menu, "Tools" and a File role menu become
// File, Edit, View, "Tools", Help, with Edit and View being the standard ones.
std::vector<MenuItem> menu_for_popover_bar(std::uint8_t layout, std::vector<MenuItem> menus) {
  std::vector<MenuItem> role_menus;
  std::vector<MenuItem> other_menus;
  for (MenuItem& item : menus) {
    (submenu_role(item) ? role_menus : other_menus).push_back(std::move(item));
  }
  const bool help_items = layout != 0;
  std::vector<MenuItem> leading;
  for (MenuBarRole role : {MenuBarRole::File, MenuBarRole::Edit, MenuBarRole::View}) {
    if (auto menu = take_menu_for_role(role, role_menus, other_menus, help_items)) {
      leading.push_back(std::move(*menu));
    }
  }
  std::vector<MenuBarRole> trailing_roles;
  switch (layout) {
    case 0:
      trailing_roles = {MenuBarRole::Window, MenuBarRole::Help};
      break;
    case 2:
      trailing_roles = {MenuBarRole::Other, MenuBarRole::Help};
      break;
    default:
      trailing_roles = {MenuBarRole::Help};
      break;
  }
  std::vector<MenuItem> trailing;
  for (MenuBarRole role : trailing_roles) {
    if (auto menu = take_menu_for_role(role, role_menus, other_menus, help_items)) {
      trailing.push_back(std::move(*menu));
    }
  }
  std::vector<MenuItem> bar = std::move(leading);
  std::move(other_menus.begin(), other_menus.end(), std::back_inserter(bar));
  std::move(trailing.begin(), trailing.end(), std::back_inserter(bar));
  // Role menus that the layout has no place for, such as Window in layout 1 or a second Edit menu,
  // go last instead of being lost.
  std::move(role_menus.begin(), role_menus.end(), std::back_inserter(bar));
  return bar;
}

// Completes the menus with the standard commands and undo state, stops if neither they nor the
// language changed, then updates the registry, drops handlers no longer used and sends the bar to
// the tree.
void install_menus(std::vector<MenuItem> menus) {
  follow_language();
  const StandardCommandIds ids = command_registry().borrow()->standard;
  add_preferences(menus, ids.preferences);
  add_help_items(menus, ids.about, ids.check_for_updates);
  if (const std::optional<UndoMenuState> undo = t_undo_items.get().shown) {
    show_undo_items(menus, ids, *undo);
  }

  std::vector<CommandId> dropped;
  std::string locale = current_locale();
  {
    auto commands = command_registry().borrow_mut();
    // The comparison comes after the additions above, so both sides are completed bars, and a new
    // undo label or enabled state counts as a change.
    if (commands->installed_menus == menus && t_menu_language.get().shown_in == locale) return;
    std::vector<CommandId> new_ids;
    collect_ids(menus, new_ids);
    const std::unordered_set<CommandId> keep(new_ids.begin(), new_ids.end());
    // Standard ids are cached in the registry and handed out again later, so their handlers must
    // outlive a bar that leaves them out.
    const StandardCommandIds& s = commands->standard;
    std::unordered_set<CommandId> standard{s.preferences,       s.about, s.new_window,
                                           s.check_for_updates, s.undo,  s.redo};
    standard.insert(s.edit.begin(), s.edit.end());
    // If the old bar had ids 5, 6 and 9, the new one has 6, and 9 is a standard id, only 5 is
    // dropped.
    for (CommandId id : commands->installed_ids) {
      if (!keep.contains(id) && !standard.contains(id)) dropped.push_back(id);
    }
    // Kept before label_role_items runs, so role items stay without a label here. A reinstall
    // after a change of language can then fill them in anew; stored labels would be taken for the
    // application's own.
    commands->installed_menus = menus;
    commands->installed_ids = std::move(new_ids);
  }
  t_menu_language.get().shown_in = std::move(locale);
  label_role_items(menus);
  // Has to come after the block above, since remove_menu_handlers borrows the registry itself.
  remove_menu_handlers(dropped);
  with_tree([&](Tree& tree) { TreeMenus(tree).set_menu_bar(std::move(menus)); });
  flush_tree_work();
}

void show_undo_state(const UndoMenuState& state) {
  std::optional<UndoMenuState>& shown = t_undo_items.get().shown;
  // An unchanged state returns early, which spares building and comparing the whole bar.
  if (shown == state) return;
  shown = state;
  menu_model_snapshot();
}

// Installs the kept bar again so that it takes up the present language and undo state. Nothing
// happens while no bar is installed, and the next install_menus call reads both anyway.
void menu_model_snapshot() {
  std::vector<MenuItem> menus = installed_menus();
  if (!menus.empty()) install_menus(std::move(menus));
}

// Answers a copy, so the borrow is over before menu_model_snapshot passes the menus to
// install_menus, which borrows the registry mutably.
std::vector<MenuItem> installed_menus() { return command_registry().borrow()->installed_menus; }

}  // namespace qor_core
