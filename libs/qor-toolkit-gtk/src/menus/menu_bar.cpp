// The application's menu: actions in every window, accelerators, the "preferences" action and
// the popover menu bar.
#include <adwaita.h>

#include <map>
#include <string>
#include <utility>
#include <variant>

#include "corrections/gtk_corrections.hpp"
#include "fmt/format.h"
#include "input/deferred_tasks.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_patch.hpp"
#include "menus/menu_shortcuts.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk {
namespace {

// The installed bar, the model it shows, the items it was built from and the group its actions
// live in.
struct MenuBarState {
  qor_core::GRef<GSimpleActionGroup> group;
  qor_core::GRef<GMenu> model;
  std::vector<qor_core::MenuItem> items;
  qor_core::GRef<GtkWidget> bar;
  qor_core::GWeak<GtkWidget> bar_box;
  // Labels written into the model unheard while no menu was open, by detailed action name: the
  // bar's buttons are told when one of its menus opens.
  std::map<std::string, std::string> unheard;
};

thread_local constinit qor::ThreadSlot<MenuBarState> t_menu_bar{"menu bar state"};

void register_accelerators(GtkApplication* application,
                           const std::vector<qor_core::MenuItem>& items) {
  for (const qor_core::MenuItem& entry : items) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      register_accelerators(application, submenu->entries);
    } else if (const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry)) {
      if (!action->shortcut || action->command == 0) continue;
      // Cut, copy, paste and select all keys belong to the focused text widget, which serves
      // them itself: an application accelerator would take them away from it.
      if (action->role && served_by_focus(*action->role)) continue;
      const std::string detailed = fmt::format("{}.a{}", kMenuActionPrefix, action->command);
      const std::string accel = parse_accelerator(*action->shortcut);
      const char* accels[] = {accel.c_str(), nullptr};
      gtk_application_set_accels_for_action(application, detailed.c_str(), accels);
    }
  }
}

// The command of the first Preferences item that has one; 0 when there is none.
std::uint64_t preferences_command(const std::vector<qor_core::MenuItem>& items) {
  for (const qor_core::MenuItem& entry : items) {
    if (const auto* submenu = std::get_if<qor_core::menu::Submenu>(&entry.entry)) {
      if (const std::uint64_t found = preferences_command(submenu->entries)) return found;
    } else if (const auto* action = std::get_if<qor_core::menu::Action>(&entry.entry)) {
      if (action->role == qor_core::MenuRole::Preferences && action->command != 0)
        return action->command;
    }
  }
  return 0;
}

void add_preferences_action(GtkApplication* application, std::uint64_t command) {
  const auto action =
      qor_core::GRef<GSimpleAction>::adopt(g_simple_action_new("preferences", nullptr));
  qor_core::connect(action.get(), "activate", [command](GSimpleAction*, GVariant*) {
    emit_event(qor_core::kWindowRootBits, qor_core::TreeEvent::MenuActivated{command});
  });
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action.get()));
}

void insert_group_into_windows(GtkWidget* main_window, GSimpleActionGroup* group) {
  const std::string prefix(kMenuActionPrefix);
  gtk_widget_insert_action_group(main_window, prefix.c_str(), G_ACTION_GROUP(group));
  shell_records().windows.read([&](GtkWidget* window, const auto&) {
    if (window == main_window) return;
    gtk_widget_insert_action_group(window, prefix.c_str(), G_ACTION_GROUP(group));
  });
}

// Whether one of the bar's menus is open.
bool any_menu_open(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget)) return true;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (any_menu_open(child)) return true;
  }
  return false;
}

void tell_unheard_labels() {
  MenuBarState& state = t_menu_bar.get();
  std::map<std::string, std::string> pending = std::exchange(state.unheard, {});
  if (!state.model) return;
  for (const auto& [detailed, label] : pending) tell_relabelled(state.model.get(), detailed, label);
}

// Tells the labels to a menu that has just opened. The menu builds the relabelled items anew: the
// one that took the focus as it opened would go with its old button, and GTK would move the focus
// on to the window's first control. The focus is let go first and given to the menu's first item
// after.
void tell_labels_to_opened(GtkWidget* popover) {
  if (t_menu_bar.get().unheard.empty()) return;
  GtkRoot* root = gtk_widget_get_root(popover);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  const bool focused_inside =
      focus != nullptr && (focus == popover || gtk_widget_is_ancestor(focus, popover));
  if (focused_inside) gtk_root_set_focus(root, nullptr);
  tell_unheard_labels();
  if (focused_inside) gtk_widget_child_focus(popover, GTK_DIR_TAB_FORWARD);
}

// GTK gives the keyboard focus to a bar's item the pointer enters while no menu is open, and a
// popover closing under a pointer that stays still reports the pointer entering what is below:
// a pick made with the keyboard in a drop-down's list would leave the focus on the menu bar, and
// the next key would go there. This handler runs before GTK's; once the entering is handled, and
// before the next frame is drawn, a focus GTK gave the item goes back to where the user was,
// unless a menu opened meanwhile (a click on the item), which takes the focus itself.
void keep_focus_off_entered_item(GtkWidget* item) {
  GtkEventController* motion = gtk_event_controller_motion_new();
  qor_core::connect(motion, "enter", [](GtkEventControllerMotion* self, double, double) {
    GtkWidget* entered = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
    GtkWidget* bar = gtk_widget_get_parent(entered);
    if (bar == nullptr || any_menu_open(bar)) return;
    post_urgent_task([held = qor_core::GWeak<GtkWidget>(entered)] {
      const qor_core::GRef<GtkWidget> alive = held.lock();
      GtkWidget* bar = alive ? gtk_widget_get_parent(alive.get()) : nullptr;
      GtkRoot* root = alive ? gtk_widget_get_root(alive.get()) : nullptr;
      if (bar == nullptr || root == nullptr || !GTK_IS_WINDOW(root) ||
          gtk_root_get_focus(root) != alive.get() || any_menu_open(bar)) {
        return;
      }
      return_focus_from_menu(GTK_WINDOW(root));
    });
  });
  gtk_widget_add_controller(item, motion);
}

// A menu of the bar that opens shows the labels its items took while it was closed. One that
// closes hands the focus back to where the user was before GTK would move it on from the hidden
// menu to the window's first control, so the next key typed goes where it went before.
void follow_bar_menus(GtkWidget* widget) {
  if (GTK_IS_POPOVER(widget)) {
    // Read by the title of the bar's item that opens it.
    GtkWidget* item = gtk_widget_get_parent(widget);
    for (GtkWidget* child = item != nullptr ? gtk_widget_get_first_child(item) : nullptr;
         child != nullptr; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_LABEL(child)) label_control(widget, gtk_label_get_text(GTK_LABEL(child)));
    }
    pass_application_shortcuts(widget);
    qor_core::connect(widget, "show", [](GtkWidget* shown) { tell_labels_to_opened(shown); });
    if (correction_needed(GtkCorrection::MenuBarCloseFocus)) {
      qor_core::connect(widget, "closed", [](GtkPopover* closed) {
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(closed));
        if (root != nullptr && GTK_IS_WINDOW(root)) return_focus_from_menu(GTK_WINDOW(root));
      });
    }
  } else if (GtkWidget* parent = gtk_widget_get_parent(widget);
             parent != nullptr && GTK_IS_POPOVER_MENU_BAR(parent) &&
             correction_needed(GtkCorrection::MenuBarEnterFocus)) {
    keep_focus_off_entered_item(widget);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    follow_bar_menus(child);
  }
}

// Brings the bar shown in `bar_box` of `root` up to `items` without building it again, when
// only labels and enabled states of command items changed; false when a new bar is needed.
bool patch_shown_bar(MenuBarState& state, GtkRoot* root, GtkWidget* bar_box,
                     const std::vector<qor_core::MenuItem>& items) {
  if (!state.bar || !state.model || !state.group || bar_box == nullptr) return false;
  // An install without a bar leaves the old bar showing an older model: that one is rebuilt.
  if (gtk_widget_get_parent(state.bar.get()) != bar_box ||
      gtk_widget_get_root(state.bar.get()) != root ||
      gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(state.bar.get())) !=
          G_MENU_MODEL(state.model.get())) {
    return false;
  }
  const std::optional<std::vector<CommandItemPatch>> patches =
      command_item_patches(state.items, items);
  if (!patches) return false;
  // Undo and Redo are relabelled at every edit: a closed menu takes the label unheard, so the
  // bar does not build a new button each time, and shows it when it opens.
  const bool open = any_menu_open(state.bar.get());
  if (open) tell_unheard_labels();
  const RelabelNotice notice = open ? RelabelNotice::Told : RelabelNotice::Unheard;
  if (!apply_command_item_patches(state.model.get(), state.group.get(), notice, *patches)) {
    return false;
  }
  for (const CommandItemPatch& patch : *patches) {
    if (!patch.label || notice == RelabelNotice::Told) continue;
    state.unheard.insert_or_assign(item_action_name(patch.command), *patch.label);
  }
  state.items = items;
  return true;
}

}  // namespace

void install_menu_bar_in(GtkWidget* content, GtkWidget* bar_box,
                         const std::vector<qor_core::MenuItem>& items) {
  const std::vector<qor_core::MenuItem>& arranged = items;
  GtkRoot* root = content != nullptr ? gtk_widget_get_root(content) : nullptr;
  if (root == nullptr || !GTK_IS_WINDOW(root)) return;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(root));
  if (application == nullptr) return;
  MenuBarState& state = t_menu_bar.get();
  if (patch_shown_bar(state, root, bar_box, arranged)) return;

  auto group = qor_core::GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  const qor_core::GRef<GMenu> model = build_menu_model(arranged, group.get());
  insert_group_into_windows(GTK_WIDGET(root), group.get());
  remember_edit_focus(GTK_WINDOW(root));
  qor_core::GRef<GSimpleActionGroup> previous_group = std::exchange(state.group, group);
  state.model = model;
  state.items = arranged;
  state.unheard.clear();

  register_accelerators(application, arranged);
  if (const std::uint64_t command = preferences_command(arranged)) {
    add_preferences_action(application, command);
  }

  if (bar_box != nullptr && GTK_IS_BOX(bar_box)) {
    if (state.bar) {
      GtkWidget* old_bar = state.bar.get();
      if (GtkWidget* parent = gtk_widget_get_parent(old_bar); parent && GTK_IS_BOX(parent)) {
        gtk_box_remove(GTK_BOX(parent), old_bar);
      }
    }
    GtkWidget* bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(model.get()));
    label_with_text_key(bar, "qor_menu_bar");
    follow_bar_menus(bar);
    state.bar = qor_core::GRef<GtkWidget>::retain(bar);
    state.bar_box.set(bar_box);
    gtk_box_append(GTK_BOX(bar_box), bar);  // below the bars already there
  }
}

const std::vector<qor_core::MenuItem>& installed_menu_items() { return t_menu_bar.get().items; }

GActionGroup* installed_menu_actions() {
  const qor_core::GRef<GSimpleActionGroup>& group = t_menu_bar.get().group;
  return group ? G_ACTION_GROUP(group.get()) : nullptr;
}

}  // namespace qor_toolkit_gtk
