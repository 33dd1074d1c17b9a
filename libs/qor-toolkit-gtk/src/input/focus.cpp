// Focus order, focus moves and the key reports of focusable nodes.
#include "input/focus.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "input/input_records.hpp"
#include "input/key_names.hpp"
#include "qor_contract/key_input.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::connect;
using qor_core::TreeEvent;

// The id is shared because connect returns it only after the handler that needs it has been made.
void grab_focus_when_mapped(GtkWidget* widget) {
  // The handler disconnects itself on its first run; its id lives with it.
  auto id = std::make_shared<gulong>(0);
  *id = connect(widget, "map", [id](GtkWidget* self) {
    // Disconnected before the grab, so that mapping the widget again later does not take focus a
    // second time.
    const gulong handler = std::exchange(*id, 0);
    if (handler != 0) g_signal_handler_disconnect(self, handler);
    gtk_widget_grab_focus(self);
  });
}

}  // namespace

void make_focusable(GtkWidget* widget, std::uint64_t node, bool focusable) {
  gtk_widget_set_focusable(widget, focusable);
  gtk_widget_set_can_focus(widget, focusable);
  // Turning focus off ends here, after the flags are set, and leaves the wiring record as it is,
  // so turning it on again adds nothing twice.
  if (!focusable || GTK_IS_DRAWING_AREA(widget)) return;
  const auto& wired = input_records().focus_wired;
  if (wired.contains(widget)) return;
  // Without this record a second call would add the handlers again and send each event twice. The
  // handlers keep the node given in this first call.
  wired.insert(widget, qor_contract::Marker{});

  connect(widget, "notify::has-focus", [node](GtkWidget* self, GParamSpec*) {
    emit_event(node, TreeEvent::FocusChanged{gtk_widget_has_focus(self) != FALSE});
  });
  GtkEventController* keys = gtk_event_controller_key_new();
  connect(keys, "key-pressed", gboolean{FALSE},
          [node](GtkEventControllerKey* self, guint keyval, guint, GdkModifierType state) {
            GtkWidget* owner = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
            return focus_key_pressed(owner, node, keyval, state) ? TRUE : FALSE;
          });
  // The widget takes ownership of the controller, so nothing here releases it.
  gtk_widget_add_controller(widget, keys);
  GtkGesture* click = gtk_gesture_click_new();
  connect(click, "pressed", [](GtkGestureClick* self, int, double, double) {
    gtk_widget_grab_focus(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)));
  });
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
}

void move_focus(GtkWidget* widget, bool focus) {
  if (focus) {
    if (gtk_widget_get_mapped(widget)) {
      gtk_widget_grab_focus(widget);
    } else {
      grab_focus_when_mapped(widget);
    }
    return;
  }
  // GTK sets FOCUS_WITHIN on the ancestors of the focused widget, which covers focus held by a
  // child. With neither flag set, focus lies elsewhere and must not be cleared.
  constexpr int kHeld = GTK_STATE_FLAG_FOCUSED | GTK_STATE_FLAG_FOCUS_WITHIN;
  if ((gtk_widget_get_state_flags(widget) & kHeld) == 0) return;
  // A widget outside any window has no root, and then there is no focus to clear.
  if (GtkRoot* root = gtk_widget_get_root(widget)) gtk_root_set_focus(root, nullptr);
}

bool focus_key_pressed(GtkWidget* widget, std::uint64_t node, guint keyval, GdkModifierType state) {
  // A key event also bubbles from a focused child through its parents' controllers; this test
  // keeps a parent from reporting its child's key.
  if (widget == nullptr || !gtk_widget_has_focus(widget)) return false;
  // Drops the state bits that are not modifiers, such as held pointer buttons, before the name and
  // the modifier byte are derived.
  const auto masked = static_cast<GdkModifierType>(state & GDK_MODIFIER_MASK);
  std::optional<std::string> name = key_name_of_keyval(keyval, masked);
  // Answering false lets the key travel on to GTK's other handlers.
  if (!name || !qor_contract::is_key_input_node(qor_core::NodeId::from_bits(node))) return false;
  emit_event(node, TreeEvent::KeyPressed{std::move(*name), key_modifier_byte(masked)});
  return true;
}

}  // namespace qor_toolkit_gtk
