// Bringing the focused widget inside a scrolled area into view after the layout.
#include "corrections/focus_scrolling.hpp"

#include <cmath>
#include <memory>

#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

// Moves `adjustment` the least that shows the span from `start` to `start + size` of the
// content; a span larger than the view shows its start.
void show_span(GtkAdjustment* adjustment, double start, double size) {
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  if (!std::isfinite(start) || !std::isfinite(size) || page <= 0) return;
  if (start < value) {
    gtk_adjustment_set_value(adjustment, start);
  } else if (start + size > value + page) {
    gtk_adjustment_set_value(adjustment, std::fmin(start, start + size - page));
  }
}

// What a scrolled area needs to follow the focus of the window it is shown in.
struct FocusFollow {
  GWeak<GtkWidget> scrolled;
  GWeak<GObject> root;
  gulong focus_handler = 0;
  bool queued = false;

  void stop() {
    const GRef<GObject> held = root.lock();
    if (held && focus_handler != 0) g_signal_handler_disconnect(held.get(), focus_handler);
    focus_handler = 0;
    root.set(nullptr);
  }
};

void bring_focus_into_view(GtkScrolledWindow* scrolled) {
  GtkWidget* viewport = gtk_scrolled_window_get_child(scrolled);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(scrolled));
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (viewport == nullptr || focus == nullptr || !gtk_widget_is_ancestor(focus, viewport) ||
      !gtk_widget_get_mapped(focus)) {
    return;
  }
  // A text field's inner text stands for the whole field, as GTK's own viewport takes it.
  if (GTK_IS_TEXT(focus)) focus = gtk_widget_get_parent(focus);
  // Where it sits in the content, whatever the view's offset was when the content was last
  // placed.
  GtkWidget* content = gtk_viewport_get_child(GTK_VIEWPORT(viewport));
  graphene_rect_t bounds;
  if (content == nullptr || !gtk_widget_compute_bounds(focus, content, &bounds)) return;
  show_span(gtk_scrolled_window_get_hadjustment(scrolled), bounds.origin.x, bounds.size.width);
  show_span(gtk_scrolled_window_get_vadjustment(scrolled), bounds.origin.y, bounds.size.height);
}

void on_focus_moved(const std::shared_ptr<FocusFollow>& follow) {
  const GRef<GtkWidget> scrolled = follow->scrolled.lock();
  GtkWidget* viewport =
      scrolled ? gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scrolled.get())) : nullptr;
  GtkRoot* root = scrolled ? gtk_widget_get_root(scrolled.get()) : nullptr;
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (follow->queued || focus == nullptr || viewport == nullptr ||
      !gtk_widget_is_ancestor(focus, viewport)) {
    return;
  }
  follow->queued = true;
  post_frame_step(
      scrolled.get(), FrameStep::FocusIntoView,
      [follow] {
        follow->queued = false;
        if (const GRef<GtkWidget> alive = follow->scrolled.lock()) {
          bring_focus_into_view(GTK_SCROLLED_WINDOW(alive.get()));
        }
      },
      FrameCatchUp::NextFrame);
}

}  // namespace

void scroll_to_focus_after_layout(GtkScrolledWindow* scrolled) {
  GtkWidget* viewport = gtk_scrolled_window_get_child(scrolled);
  if (viewport == nullptr || !GTK_IS_VIEWPORT(viewport)) return;
  gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), FALSE);
  auto follow = std::make_shared<FocusFollow>();
  follow->scrolled.set(GTK_WIDGET(scrolled));
  // The window's focus is followed while the area is shown, as GTK's viewport follows it.
  qor_core::connect(scrolled, "map", [follow](GtkWidget* self) {
    follow->stop();
    // A task posted to a frame clock the window dropped since never ran.
    follow->queued = false;
    GtkRoot* root = gtk_widget_get_root(self);
    if (root == nullptr) return;
    follow->root.set(G_OBJECT(root));
    follow->focus_handler = qor_core::connect(
        root, "notify::focus-widget", [follow](GObject*, GParamSpec*) { on_focus_moved(follow); });
    on_focus_moved(follow);
  });
  qor_core::connect(scrolled, "unmap", [follow](GtkWidget*) { follow->stop(); });
  qor_core::connect(scrolled, "destroy", [follow](GtkWidget*) { follow->stop(); });
}

}  // namespace qor_toolkit_gtk
