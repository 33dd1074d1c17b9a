// Context menus on widgets: a fixed popover, or one built on demand, opened by the secondary
// button, a long press, or from the keyboard (Shift+F10 or the Menu key) on the focused widget.
#include <string>
#include <utility>

#include "corrections/menu_on_press.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_records.hpp"
#include "menus/menu_shortcuts.hpp"
#include "qor/num.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr int kIdlePriority = 200;

GdkRectangle point_rect(double x, double y) {
  return GdkRectangle{qor::sat_cast<int>(x), qor::sat_cast<int>(y), 1, 1};
}

// Takes a closed menu off its widget at idle, with the widget's watch for its going (`watch`).
void unparent_later(GtkWidget* popover, gulong watch) {
  struct Held {
    qor_core::GRef<GtkWidget> popover;
    gulong watch;
  };
  g_idle_add_full(
      kIdlePriority,
      [](gpointer data) noexcept -> gboolean {
        qor::ffi_guard([&] {
          const Held& held = *static_cast<Held*>(data);
          GtkWidget* widget = held.popover.get();
          if (GtkWidget* parent = gtk_widget_get_parent(widget)) {
            g_signal_handler_disconnect(parent, held.watch);
            gtk_widget_unparent(widget);
          }
        });
        return G_SOURCE_REMOVE;
      },
      new Held{qor_core::GRef<GtkWidget>::retain(popover), watch},
      [](gpointer data) noexcept { delete static_cast<Held*>(data); });
}

GtkWidget* new_popover(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items) {
  const auto group = qor_core::GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  const qor_core::GRef<GMenu> model = build_menu_model(items, group.get());
  gtk_widget_insert_action_group(widget, std::string(kMenuActionPrefix).c_str(),
                                 G_ACTION_GROUP(group.get()));
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  gtk_widget_set_parent(popover, widget);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  label_with_text_key(popover, "qor_menu");
  pass_application_shortcuts(popover);
  return popover;
}

// What a request at a point asks for: the fixed popover when the widget has one, else the
// builder's menu.
GtkWidget* context_menu_at(GtkWidget* widget, double x, double y) {
  if (auto popover = menu_records().context_popovers.lookup(widget)) {
    const GdkRectangle rect = point_rect(x, y);
    gtk_popover_set_pointing_to(GTK_POPOVER(popover->get()), &rect);
    return popover->get();
  }
  auto builder = menu_records().context_menu_builders.lookup(widget);
  if (!builder || !*builder) return nullptr;
  const std::vector<qor_core::MenuItem> items = (**builder)(x, y);
  return items.empty() ? nullptr : new_popover_menu(widget, items, x, y);
}

// Pops a menu up with no button held: it takes the pointer and the keyboard at once.
void pop_up_now(GtkWidget* popover) {
  gtk_popover_set_autohide(GTK_POPOVER(popover), TRUE);
  gtk_popover_popup(GTK_POPOVER(popover));
}

// The context gestures, once per widget.
void wire_context_gestures(GtkWidget* widget) {
  if (menu_records().context_menu_wired.contains(widget)) return;
  menu_records().context_menu_wired.insert(widget, qor_contract::Marker{});
  gtk_widget_set_can_target(widget, TRUE);
  // A widget finalized without an unmount takes its fixed menu along: GTK would leave the menu
  // pointing at freed memory. The widget's own popovers are gone by then.
  qor_core::connect(widget, "destroy", [](GtkWidget* going) {
    MenuRecords* records = menu_records_if_live();
    if (records == nullptr) return;
    if (auto popover = records->context_popovers.remove(going)) {
      if (gtk_widget_get_parent(popover->get()) == going) gtk_widget_unparent(popover->get());
    }
  });

  add_context_gestures(widget, &context_menu_at);
}

bool has_context_menu(GtkWidget* widget) {
  return menu_records().context_popovers.lookup(widget).has_value() ||
         menu_records().context_menu_builders.lookup(widget).has_value();
}

// The first widget with a context menu at or under `widget`, depth first.
GtkWidget* context_menu_within(GtkWidget* widget) {
  if (has_context_menu(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_visible(child)) continue;
    if (GtkWidget* found = context_menu_within(child)) return found;
  }
  return nullptr;
}

bool is_menu_key(guint keyval, GdkModifierType modifiers) {
  const auto pressed =
      static_cast<GdkModifierType>(modifiers & gtk_accelerator_get_default_mod_mask());
  if (keyval == GDK_KEY_Menu) return pressed == 0;
  return keyval == GDK_KEY_F10 && pressed == GDK_SHIFT_MASK;
}

}  // namespace

void add_context_gestures(GtkWidget* widget, MenuAt menu_at) {
  // The menu opens as the secondary button goes down. A press that opens one claims its sequence,
  // so the other gestures it reached (a row's own, the list's rubber band) let go of it; one with
  // no menu to show leaves it to them.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  qor_core::connect(click, "pressed", [menu_at](GtkGestureClick* gesture, int, double x, double y) {
    GtkWidget* popover =
        menu_at(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    if (popover == nullptr) {
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    pop_up_on_press(popover, GTK_GESTURE(gesture));
  });
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));

  GtkGesture* press = gtk_gesture_long_press_new();
  // Touch only: a mouse has the secondary button, and a held mouse button would come up on the
  // menu the long press opened under it and choose an entry the user never aimed at.
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(press), TRUE);
  qor_core::connect(press, "pressed", [menu_at](GtkGestureLongPress* gesture, double x, double y) {
    GtkWidget* popover =
        menu_at(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)), x, y);
    if (popover != nullptr) pop_up_now(popover);
  });
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(press));
}

bool open_context_menu_for_focus(GtkWidget* focus) {
  // The focus is often a row around the widget that carries the menu, or a control inside it.
  GtkWidget* host = nullptr;
  for (GtkWidget* at = focus; at != nullptr && host == nullptr; at = gtk_widget_get_parent(at)) {
    host = at == focus ? context_menu_within(at) : (has_context_menu(at) ? at : nullptr);
  }
  if (host == nullptr) return false;
  if (GtkWidget* popover = context_menu_at(host, gtk_widget_get_width(host) / 2.0,
                                           gtk_widget_get_height(host) / 2.0)) {
    pop_up_now(popover);
  }
  return true;
}

void connect_context_menu_keys(GtkWindow* window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [window](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers) -> gboolean {
        if (!is_menu_key(keyval, modifiers)) return FALSE;
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
        return focus != nullptr && open_context_menu_for_focus(focus) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void attach_context_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items) {
  if (auto previous = menu_records().context_popovers.remove(widget)) {
    GtkWidget* old = previous->get();
    if (gtk_widget_get_parent(old) != nullptr) gtk_widget_unparent(old);
  }
  if (items.empty()) return;
  GtkWidget* popover = new_popover(widget, items);
  menu_records().context_popovers.insert(widget, qor_core::GRef<GtkWidget>::retain(popover));
  wire_context_gestures(widget);
}

void attach_context_menu_fn(GtkWidget* widget, qor_core::ContextMenuBuilder builder) {
  (void)menu_records().context_menu_builders.insert(widget, std::move(builder));
  wire_context_gestures(widget);
}

void show_popover_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items, double x,
                       double y) {
  pop_up_now(new_popover_menu(widget, items, x, y));
}

GtkWidget* new_popover_menu(GtkWidget* widget, const std::vector<qor_core::MenuItem>& items,
                            double x, double y) {
  GtkWidget* popover = new_popover(widget, items);
  const GdkRectangle rect = point_rect(x, y);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
  // The widget may go before the closed menu is taken off it (an entry's handler removed the
  // row it was opened on, or the window closed): it takes the menu along then, as GTK would
  // otherwise leave a child on a finalized widget, pointing at freed memory.
  const gulong watch = qor_core::connect(
      widget, "destroy", [menu = qor_core::GWeak<GtkWidget>(popover)](GtkWidget* going) {
        const qor_core::GRef<GtkWidget> held = menu.lock();
        if (held && gtk_widget_get_parent(held.get()) == going) gtk_widget_unparent(held.get());
      });
  qor_core::connect(popover, "closed",
                    [watch](GtkPopover* closed) { unparent_later(GTK_WIDGET(closed), watch); });
  return popover;
}

GtkWidget* context_popover_of(GtkWidget* widget) {
  auto popover = menu_records().context_popovers.lookup(widget);
  return popover ? popover->get() : nullptr;
}

}  // namespace qor_toolkit_gtk
