// The application's shortcuts reaching past an open popover and into windows without an
// application, and a search field's own undo.
#include "menus/menu_shortcuts.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "menus/menu_model.hpp"
#include "menus/menu_patch.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kPassesShortcuts = "qor-passes-application-shortcuts";

// The application's actions the key is a shortcut of, by detailed name; none without a modifier,
// since plain keys move through a menu, type ahead in it and type into fields.
std::vector<std::string> shortcut_actions(GtkApplication* application, guint keyval,
                                          GdkModifierType state) {
  const auto mods = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  if ((mods & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)) == 0) return {};
  const qor_core::GOwned<gchar> accel(gtk_accelerator_name(gdk_keyval_to_lower(keyval), mods));
  const qor_core::GOwned<gchar*> actions(
      gtk_application_get_actions_for_accel(application, accel.get()));
  std::vector<std::string> names;
  for (gchar** at = actions.get(); at != nullptr && *at != nullptr; ++at) names.emplace_back(*at);
  return names;
}

// Whether the submenu edits what a window shows: the one holding the standard editing commands.
bool edits_shown_content(const qor_core::menu::Submenu& submenu) {
  if (submenu.role == qor_core::MenuBarRole::Edit) return true;
  return std::any_of(
      submenu.entries.begin(), submenu.entries.end(), [](const qor_core::MenuItem& entry) {
        const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry);
        return action != nullptr && action->role && *action->role <= qor_core::MenuRole::Delete;
      });
}

void collect_commands(const std::vector<qor_core::MenuItem>& items, bool editing,
                      std::vector<std::string>& out) {
  for (const qor_core::MenuItem& entry : items) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      collect_commands(submenu->entries, editing || edits_shown_content(*submenu), out);
    } else if (const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry)) {
      if (editing && action->command != 0) out.push_back(item_action_name(action->command));
    }
  }
}

// Whether the detailed action is a command of the installed menu that edits what a window shows.
bool is_editing_command(std::string_view detailed) {
  std::vector<std::string> editing;
  collect_commands(installed_menu_items(), false, editing);
  return std::find(editing.begin(), editing.end(), detailed) != editing.end();
}

// Whether the detailed action is one of the application's own commands, a menu entry without a
// standard role: those act on what the window shows, as New Item does.
bool is_content_command(const std::vector<qor_core::MenuItem>& items, std::string_view detailed) {
  return std::any_of(items.begin(), items.end(), [&](const qor_core::MenuItem& entry) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      return is_content_command(submenu->entries, detailed);
    }
    const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry);
    return action != nullptr && action->command != 0 &&
           (!action->role || *action->role == qor_core::MenuRole::None) &&
           item_action_name(action->command) == detailed;
  });
}

// The application window a key pressed in `popup` acts in, and whether that is the popup's own.
struct ShortcutTarget {
  GtkWindow* window = nullptr;
  GtkApplication* application = nullptr;
  bool own_window = false;
};

ShortcutTarget shortcut_target(GtkWidget* popup) {
  GtkRoot* root = gtk_widget_get_root(popup);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return {};
  GtkWindow* window = GTK_WINDOW(root);
  if (GtkApplication* application = gtk_window_get_application(window)) {
    return {window, application, true};
  }
  // A window of the application's own, such as Preferences, stands over the window it was
  // opened for.
  for (GtkWindow* up = gtk_window_get_transient_for(window); up != nullptr;
       up = gtk_window_get_transient_for(up)) {
    if (GtkApplication* application = gtk_window_get_application(up)) {
      return {up, application, false};
    }
  }
  GApplication* fallback = g_application_get_default();
  if (fallback == nullptr || !GTK_IS_APPLICATION(fallback)) return {};
  GtkApplication* application = GTK_APPLICATION(fallback);
  GtkWindow* active = gtk_application_get_active_window(application);
  if (active == nullptr) return {};
  return {active, application, false};
}

// Brings the application window a command acted in to the front with the key's time, which a
// window manager needs to honour the request. A modal window the key came from goes: while it is
// open the application window takes no keys, and the keys typed next belong where the command
// put the focus.
void bring_in_front(GtkWindow* window, GtkWidget* popup, guint32 time) {
  gtk_window_present_with_time(window, time);
  GtkRoot* root = gtk_widget_get_root(popup);
  if (root != nullptr && GTK_IS_WINDOW(root) && GTK_WINDOW(root) != window &&
      gtk_window_get_modal(GTK_WINDOW(root)) != FALSE) {
    gtk_window_close(GTK_WINDOW(root));
  }
}

bool run_shortcut(GtkWidget* popup, guint keyval, GdkModifierType state, guint32 time) {
  const ShortcutTarget target = shortcut_target(popup);
  if (target.window == nullptr) return false;
  // An application window's own keys reach its shortcuts without help.
  if (target.own_window && !GTK_IS_POPOVER(popup)) return false;
  std::vector<std::string> actions = shortcut_actions(target.application, keyval, state);
  if (!target.own_window) {
    std::erase_if(actions,
                  [](const std::string& detailed) { return is_editing_command(detailed); });
  }
  if (actions.empty()) return false;
  // A popover closes first: the focus goes back to where the user was, and the action runs from
  // there.
  const auto window = qor_core::GRef<GtkWidget>::retain(GTK_WIDGET(target.window));
  if (GTK_IS_POPOVER(popup)) gtk_popover_popdown(GTK_POPOVER(popup));
  // A command run for the window under another one brings it in front, so the keys typed next
  // land where the command put the focus.
  const bool presents =
      !target.own_window &&
      std::any_of(actions.begin(), actions.end(), [](const std::string& detailed) {
        return is_content_command(installed_menu_items(), detailed);
      });
  for (const std::string& detailed : actions) {
    qor_core::GOwned<gchar> name;
    qor_core::GOwned<GVariant> parameter;
    if (g_action_parse_detailed_name(detailed.c_str(), qor_core::out_param(name),
                                     qor_core::out_param(parameter), nullptr)) {
      gtk_widget_activate_action_variant(window.get(), name.get(), parameter.get());
    }
  }
  if (presents) bring_in_front(GTK_WINDOW(window.get()), popup, time);
  return true;
}

gboolean on_widget_shown(GSignalInvocationHint*, guint count, const GValue* values,
                         gpointer) noexcept {
  qor::ffi_guard([&] {
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return;
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (GTK_IS_POPOVER(object) ||
        (GTK_IS_WINDOW(object) && gtk_window_get_application(GTK_WINDOW(object)) == nullptr)) {
      pass_application_shortcuts(GTK_WIDGET(object));
    }
  });
  return TRUE;  // stays for every later widget
}

thread_local constinit bool t_passing_everywhere = false;

// The search field the focus is in, if any.
GtkWidget* focused_search_field() {
  GApplication* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(application));
  if (window == nullptr) return nullptr;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
  if (focus == nullptr) return nullptr;
  return GTK_IS_SEARCH_ENTRY(focus) ? focus : gtk_widget_get_ancestor(focus, GTK_TYPE_SEARCH_ENTRY);
}

}  // namespace

void pass_application_shortcuts(GtkWidget* popup) {
  if (g_object_get_data(G_OBJECT(popup), kPassesShortcuts) != nullptr) return;
  g_object_set_data(G_OBJECT(popup), kPassesShortcuts, GINT_TO_POINTER(1));
  GtkEventController* keys = gtk_event_controller_key_new();
  // After the popup's own keys: a menu's arrows, Return, Escape and typing ahead, and a field's
  // editing keys, stay theirs.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [](GtkEventControllerKey* self, guint keyval, guint, GdkModifierType state) -> gboolean {
        GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
        const guint32 time = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(self));
        return run_shortcut(widget, keyval, state, time) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(popup, keys);
}

void pass_application_shortcuts_everywhere() {
  if (std::exchange(t_passing_everywhere, true)) return;
  const guint show_signal = g_signal_lookup("show", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(show_signal, 0, on_widget_shown, nullptr, nullptr);
}

bool undo_served_by_search_field(qor_core::MenuRole role) {
  if (role != qor_core::MenuRole::Undo && role != qor_core::MenuRole::Redo) return false;
  GtkWidget* search = focused_search_field();
  if (search == nullptr) return false;
  GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(search));
  gtk_widget_activate_action(focus, role == qor_core::MenuRole::Undo ? "text.undo" : "text.redo",
                             nullptr);
  return true;
}

}  // namespace qor_toolkit_gtk
