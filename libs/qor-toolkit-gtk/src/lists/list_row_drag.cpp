// The row drag of a reorderable list from its beginning: the watches that cancel it, and the
// cancel.
#include "lists/list_row_drag.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "corrections/drag_cancel_keys.hpp"
#include "lists/list_records.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// What cancels the drag for as long as it lasts: the keys and buttons, and the list leaving the
// screen (its window closed or destroyed, its page left), which would leave the pointer grabbed
// for a drag no list could take.
struct RowDragWatch {
  RowDragWatch(GtkWidget* view, GdkDisplay* display, guint button)
      : keys(display, button, qor::share_fn<void()>([] { cancel_row_drag(); })), view(view) {
    unmap_handler = qor_core::connect(view, "unmap", [](GtkWidget*) { (void)cancel_row_drag(); });
  }
  ~RowDragWatch() {
    if (const qor_core::GRef<GtkWidget> held = view.lock(); held && unmap_handler != 0)
      g_signal_handler_disconnect(held.get(), unmap_handler);
  }
  RowDragWatch(const RowDragWatch&) = delete;
  RowDragWatch& operator=(const RowDragWatch&) = delete;

  DragCancelWatch keys;
  qor_core::GWeak<GtkWidget> view;
  gulong unmap_handler = 0;
};

void row_drag_begun(GtkDragSource* source, GdkDrag* drag) {
  GtkWidget* view = nullptr;
  {
    const auto& recorded = *list_records().drag_state.borrow();
    if (!recorded) return;
    const qor_core::GRef<GObject> held = recorded->source.lock();
    if (!held) return;
    view = GTK_WIDGET(held.get());
  }
  auto watch = std::make_shared<RowDragWatch>(
      view, gdk_drag_get_display(drag),
      gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(source)));
  auto recorded = list_records().drag_state.borrow_mut();
  if (!*recorded) return;
  (*recorded)->drag.set(G_OBJECT(drag));
  (*recorded)->watch = std::move(watch);
}

bool cancel_row_drag() {
  // Taken out first: GTK ends the drag as it is cancelled, and that end clears the record.
  std::optional<DragState> taken = std::exchange(*list_records().drag_state.borrow_mut(), {});
  if (!taken) return false;
  if (const qor_core::GRef<GObject> drag = taken->drag.lock()) {
    // GDK's own cancel, as its Escape makes it where it works: the pointer is let go and the
    // drag picture goes.
    g_signal_emit_by_name(drag.get(), "cancel", GDK_DRAG_CANCEL_USER_CANCELLED);
  }
  return true;
}

}  // namespace qor_toolkit_gtk
