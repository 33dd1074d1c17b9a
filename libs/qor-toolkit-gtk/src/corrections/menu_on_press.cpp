// While the button is held the menu is shown without autohide: it takes no grab, the window keeps
// the pointer, and the release ends the opening press where it began. Once the press ends the
// menu turns autohide on in place, without closing, so its "closed" handlers see only real
// closes.
#include "corrections/menu_on_press.hpp"

#include "corrections/gtk_corrections.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kHeldMenu = "qor-held-menu";

// The menu a press opened while its button is down.
struct HeldMenu {
  qor_core::GWeak<GtkWidget> popover;
};

// GTK 4.8 reads a popover's autohide only as it realizes it: turned on while the popover is shown,
// it unrealizes the popover, which stays visible with no "closed". Mapped again, the popover gets
// a new surface that grabs the pointer and the keyboard.
void take_pointer_and_keyboard(GtkWidget* popover) {
  gtk_popover_set_autohide(GTK_POPOVER(popover), TRUE);
  if (!gtk_widget_get_mapped(popover)) gtk_widget_map(popover);
  if (!gtk_widget_get_mapped(popover)) {
    // GTK could not place it again: it closes for real rather than stay open unseen.
    gtk_popover_popdown(GTK_POPOVER(popover));
    return;
  }
  // As showing it would: the keyboard starts on its first entry.
  if (gtk_widget_get_focus_child(popover) == nullptr) {
    gtk_widget_child_focus(popover, GTK_DIR_TAB_FORWARD);
  }
}

// The button that opened the menu is up, or its press was cancelled.
void settle_held_menu(GtkGesture* press) {
  auto* held = static_cast<HeldMenu*>(g_object_get_data(G_OBJECT(press), kHeldMenu));
  if (held == nullptr) return;
  const qor_core::GRef<GtkWidget> popover = held->popover.lock();
  held->popover = qor_core::GWeak<GtkWidget>();
  if (!popover) return;
  GtkPopover* menu = GTK_POPOVER(popover.get());
  if (!gtk_widget_get_visible(popover.get())) {
    // Closed while the button was down.
    gtk_popover_set_autohide(menu, TRUE);
    return;
  }
  GtkWidget* owner = gtk_widget_get_parent(popover.get());
  if (owner == nullptr || !gtk_widget_get_mapped(owner)) {
    // Its widget went out of the window under the held button (the press ended by a cancel).
    gtk_popover_popdown(menu);
    gtk_popover_set_autohide(menu, TRUE);
    return;
  }
  take_pointer_and_keyboard(popover.get());
}

HeldMenu& held_menu_of(GtkGesture* press) {
  if (auto* held = static_cast<HeldMenu*>(g_object_get_data(G_OBJECT(press), kHeldMenu))) {
    return *held;
  }
  auto* held = new HeldMenu{};
  g_object_set_data_full(G_OBJECT(press), kHeldMenu, held, [](gpointer data) noexcept {
    qor::ffi_guard([&] { delete static_cast<HeldMenu*>(data); });
  });
  qor_core::connect(press, "end",
                    [](GtkGesture* ended, GdkEventSequence*) { settle_held_menu(ended); });
  return *held;
}

}  // namespace

void pop_up_on_press(GtkWidget* popover, GtkGesture* press) {
  GtkPopover* menu = GTK_POPOVER(popover);
  if (!correction_needed(GtkCorrection::ContextMenuRelease) || !gtk_gesture_is_active(press)) {
    gtk_popover_set_autohide(menu, TRUE);
    gtk_popover_popup(menu);
    return;
  }
  held_menu_of(press).popover = qor_core::GWeak<GtkWidget>(popover);
  gtk_popover_set_autohide(menu, FALSE);
  gtk_popover_popup(menu);
}

}  // namespace qor_toolkit_gtk
