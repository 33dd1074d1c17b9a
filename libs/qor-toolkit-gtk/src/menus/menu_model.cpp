// Menu items rendered into a GMenu with one action per command, and accelerator texts.
#include "menus/menu_model.hpp"

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "backend/backend_lookups.hpp"
#include "fmt/format.h"
#include "menus/menu_records.hpp"
#include "menus/menu_shortcuts.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk {
namespace {

struct RoleRow {
  std::string_view label;
  std::string_view action;  // empty: the item needs a command of its own
};

constexpr std::array<RoleRow, 15> kRoles = {{
    {"Cut", "clipboard.cut"},
    {"Copy", "clipboard.copy"},
    {"Paste", "clipboard.paste"},
    {"Select All", "selection.select-all"},
    {"Undo", "text.undo"},
    {"Redo", "text.redo"},
    {"Delete", ""},
    {"About", ""},
    {"Quit", "app.quit"},
    {"Preferences", ""},
    {"Minimize", "window.minimize"},
    {"Close", "window.close"},
    {"Full Screen", ""},
    {"New Window", ""},
    {"Check for Updates…", ""},
}};

// Whether the widget belongs to a menu: a popover, or the menu bar, whose item takes the focus
// when clicked, before its menu opens.
bool inside_menu(GtkWidget* widget) {
  return gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER) != nullptr ||
         gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR) != nullptr;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string item_label(const qor_core::menu::Action& action) {
  if (action.label.empty() && action.role) return std::string(menu_role_label(*action.role));
  return action.label;
}

// The item's icon, or null when it has none or it cannot be found.
qor_core::GRef<GIcon> item_icon(const qor_core::MenuIcon& icon) {
  if (const auto* symbol = std::get_if<std::uint8_t>(&icon)) {
    const auto name = symbol_icon_name(*symbol);
    if (!name) return nullptr;
    return qor_core::GRef<GIcon>::adopt(g_themed_icon_new(std::string(*name).c_str()));
  }
  const std::string& name = std::get<std::string>(icon);
  const std::optional<AssetFile> found = find_icon_file(name);
  if (!found) return nullptr;
  const auto file = qor_core::GRef<GFile>::adopt(g_file_new_for_path(found->path.c_str()));
  return qor_core::GRef<GIcon>::adopt(g_file_icon_new(file.get()));
}

void add_command_action(const qor_core::menu::Action& action, GSimpleActionGroup* group) {
  const std::string name = fmt::format("a{}", action.command);
  const auto held = qor_core::GRef<GSimpleAction>::adopt(
      action.checked ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                    g_variant_new_boolean(*action.checked))
                     : g_simple_action_new(name.c_str(), nullptr));
  GSimpleAction* simple = held.get();
  g_simple_action_set_enabled(simple, action.enabled);
  if (action.checked) {
    // The mark follows the core: it changes when the menu is sent again.
    qor_core::connect(simple, "change-state", [](GSimpleAction*, GVariant*) {});
  }
  const std::uint64_t command = action.command;
  const std::optional<qor_core::MenuRole> role = action.role;
  qor_core::connect(simple, "activate", [command, role](GSimpleAction*, GVariant*) {
    if (role && undo_served_by_search_field(*role)) return;
    emit_event(qor_core::kWindowRootBits, qor_core::TreeEvent::MenuActivated{command});
  });
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(simple));
}

void append_command_item(GMenu* section, const qor_core::menu::Action& action,
                         GSimpleActionGroup* group) {
  add_command_action(action, group);
  const std::string detailed = fmt::format("{}.a{}", kMenuActionPrefix, action.command);
  const auto item = qor_core::GRef<GMenuItem>::adopt(
      g_menu_item_new(item_label(action).c_str(), detailed.c_str()));
  if (action.shortcut) {
    g_menu_item_set_attribute_value(
        item.get(), "accel", g_variant_new_string(parse_accelerator(*action.shortcut).c_str()));
  }
  if (action.icon) {
    if (const qor_core::GRef<GIcon> icon = item_icon(*action.icon)) {
      g_menu_item_set_icon(item.get(), icon.get());
    }
  }
  g_menu_append_item(section, item.get());
}

// Appends the section to the root unless it is empty; answers the section to fill next.
qor_core::GRef<GMenu> close_section(GMenu* root, qor_core::GRef<GMenu> section) {
  if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return section;
  g_menu_append_section(root, nullptr, G_MENU_MODEL(section.get()));
  return qor_core::GRef<GMenu>::adopt(g_menu_new());
}

}  // namespace

std::string_view menu_role_label(qor_core::MenuRole role) noexcept {
  const auto index = static_cast<std::size_t>(role);
  return index < kRoles.size() ? kRoles[index].label : std::string_view();
}

std::string_view menu_role_action(qor_core::MenuRole role) noexcept {
  const auto index = static_cast<std::size_t>(role);
  return index < kRoles.size() ? kRoles[index].action : std::string_view();
}

bool served_by_focus(qor_core::MenuRole role) noexcept {
  switch (role) {
    case qor_core::MenuRole::Cut:
    case qor_core::MenuRole::Copy:
    case qor_core::MenuRole::Paste:
    case qor_core::MenuRole::SelectAll:
      return true;
    default:
      return false;
  }
}

void remember_edit_focus(GtkWindow* window) {
  const MenuRecords& records = menu_records();
  if (records.edit_focus.contains(window)) return;
  (void)records.edit_focus.insert(window, qor_core::GWeak<GtkWidget>());
  qor_core::connect(window, "notify::focus-widget", [](GtkWindow* self, GParamSpec*) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self));
    if (focus == nullptr || inside_menu(focus)) return;
    // A window losing its focus while the thread's records are torn down has nothing to keep.
    if (const MenuRecords* live = menu_records_if_live()) {
      (void)live->edit_focus.update(self,
                                    [focus](qor_core::GWeak<GtkWidget>& held) { held.set(focus); });
    }
  });
}

qor_core::GRef<GtkWidget> remembered_edit_focus(GtkWindow* window) {
  const std::optional<qor_core::GWeak<GtkWidget>> held = menu_records().edit_focus.lookup(window);
  qor_core::GRef<GtkWidget> remembered = held ? held->lock() : qor_core::GRef<GtkWidget>();
  // A widget taken out of the window since has nothing left to act on.
  if (!remembered || gtk_widget_get_root(remembered.get()) != GTK_ROOT(window)) return {};
  return remembered;
}

void return_focus_from_menu(GtkWindow* window) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (focus != nullptr && !inside_menu(focus)) return;
  const qor_core::GRef<GtkWidget> remembered = remembered_edit_focus(window);
  if (!remembered || !gtk_widget_is_drawable(remembered.get())) return;
  // A text field keeps its cursor and selection: a plain grab would select all of it, and the
  // next letter typed would replace the text.
  if (GTK_IS_TEXT(remembered.get())) {
    gtk_text_grab_focus_without_selecting(GTK_TEXT(remembered.get()));
  } else {
    gtk_widget_grab_focus(remembered.get());
  }
}

bool activate_edit_on_focus(std::uint8_t command) {
  const auto role = static_cast<qor_core::MenuRole>(command);
  if (!served_by_focus(role)) return false;
  GApplication* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return false;
  GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application));
  if (window == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  qor_core::GRef<GtkWidget> remembered;
  if (focus == nullptr || inside_menu(focus)) {
    // The bar or one of its menus holds the focus while the item is picked: act on what had it
    // before.
    remembered = remembered_edit_focus(window);
    focus = remembered.get();
  }
  if (focus == nullptr) return false;
  return gtk_widget_activate_action(focus, std::string(menu_role_action(role)).c_str(), nullptr) !=
         FALSE;
}

std::string parse_accelerator(const qor_core::MenuShortcut& shortcut) {
  std::string text;
  if (shortcut.primary) text += "<Primary>";
  if (shortcut.shift) text += "<Shift>";
  if (shortcut.alt) text += "<Alt>";
  if (shortcut.control) text += "<Control>";
  const std::string& key = shortcut.key;
  if (key == "Enter" || key == "Return") return text + "Return";
  if (key == "Space") return text + "space";
  if (key == "Delete" || key == "Backspace") return text + "Delete";
  const glong chars = g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)
                          ? g_utf8_strlen(key.data(), static_cast<gssize>(key.size()))
                          : 0;
  if (chars != 1 || (key.size() == 1 && is_ascii_alnum(key[0]))) return text + key;
  const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(key.c_str()));
  const char* name = gdk_keyval_name(keyval);
  return text + (name != nullptr ? std::string(name) : key);
}

qor_core::GRef<GMenu> build_menu_model(const std::vector<qor_core::MenuItem>& items,
                                       GSimpleActionGroup* group) {
  auto root = qor_core::GRef<GMenu>::adopt(g_menu_new());
  auto section = qor_core::GRef<GMenu>::adopt(g_menu_new());
  for (const qor_core::MenuItem& entry : items) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      const qor_core::GRef<GMenu> child = build_menu_model(submenu->entries, group);
      // A menu none of whose items GTK can show would open empty: it is left out.
      if (g_menu_model_get_n_items(G_MENU_MODEL(child.get())) == 0) continue;
      g_menu_append_submenu(section.get(), submenu->label.c_str(), G_MENU_MODEL(child.get()));
    } else if (std::holds_alternative<qor_core::menu::Separator>(entry.entry)) {
      section = close_section(root.get(), std::move(section));
    } else {
      const auto& action = std::get<qor_core::menu::Action>(entry.entry);
      if (action.command != 0) {
        append_command_item(section.get(), action, group);
      } else if (action.role && !menu_role_action(*action.role).empty()) {
        g_menu_append(section.get(), item_label(action).c_str(),
                      std::string(menu_role_action(*action.role)).c_str());
      }
    }
  }
  close_section(root.get(), std::move(section));
  return root;
}

}  // namespace qor_toolkit_gtk
