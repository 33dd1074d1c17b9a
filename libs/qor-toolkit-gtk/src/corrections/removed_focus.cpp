// Unsets a window's focus when the focused widget is taken out of the window, and finds the focus
// a place the user can go on from when the focused widget is hidden or taken out.
#include "corrections/removed_focus.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "corrections/gtk_corrections.hpp"
#include "frames/frame_coordinator.hpp"
#include "input/input_records.hpp"
#include "lists/list_focus.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

void stop_watching(FocusWatch& watch);

}  // namespace

// The focused widget being watched, and the handlers on it; recorded with the window.
struct FocusWatch {
  FocusWatch() = default;
  FocusWatch(const FocusWatch&) = delete;
  FocusWatch& operator=(const FocusWatch&) = delete;
  ~FocusWatch() { stop_watching(*this); }

  GWeak<GtkWidget> watched;
  gulong unrealize_handler = 0;
  gulong unmap_handler = 0;
};

namespace {

void stop_watching(FocusWatch& watch) {
  const GRef<GtkWidget> widget = watch.watched.lock();
  for (gulong* handler : {&watch.unrealize_handler, &watch.unmap_handler}) {
    const gulong id = std::exchange(*handler, 0);
    if (widget && id != 0) g_signal_handler_disconnect(widget.get(), id);
  }
  watch.watched.set(nullptr);
}

// The widgets around `widget`, innermost first, up to its window.
std::vector<GWeak<GtkWidget>> ancestors_of(GtkWidget* widget) {
  std::vector<GWeak<GtkWidget>> out;
  for (GtkWidget* up = gtk_widget_get_parent(widget); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    out.emplace_back(up);
  }
  return out;
}

// Whether `widget` is one of `around`.
bool one_of(GtkWidget* widget, const std::vector<GWeak<GtkWidget>>& around) {
  return std::any_of(around.begin(), around.end(), [widget](const GWeak<GtkWidget>& weak) {
    const GRef<GtkWidget> up = weak.lock();
    return up && up.get() == widget;
  });
}

// Gives the focus a place the user can go on from, after the focused widget went: the nearest
// list around where it was, else the first control of the nearest shown part around it, else
// none. The focus moves once, from where it was: let go first, it would move twice, and every
// widget up to the window would lose its focus-within state, be restyled, and gain it back.
void refocus_near(GtkWindow* window, const std::vector<GWeak<GtkWidget>>& around) {
  std::vector<GRef<GtkWidget>> shown;
  for (const GWeak<GtkWidget>& weak : around) {
    GRef<GtkWidget> up = weak.lock();
    if (!up) continue;
    // Each part around would look for the focus past its focus child, on the way to the widget
    // that went, and GTK finds nothing past a child no longer shown: each looks from its start.
    gtk_widget_set_focus_child(up.get(), nullptr);
    if (gtk_widget_get_root(up.get()) == GTK_ROOT(window) && gtk_widget_is_drawable(up.get())) {
      shown.push_back(std::move(up));
    }
  }
  if (focus_nearest_list(shown)) return;
  for (const GRef<GtkWidget>& up : shown) {
    if (gtk_widget_child_focus(up.get(), GTK_DIR_TAB_FORWARD)) return;
  }
  gtk_root_set_focus(GTK_ROOT(window), nullptr);
}

// The widget a popover around `widget` opened from (a drop-down, a text field, a row), unless it
// is an item of the menu bar, whose menus hand the focus back themselves.
GtkWidget* popover_owner(GtkWidget* widget) {
  GtkWidget* popover = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER);
  GtkWidget* owner = popover != nullptr ? gtk_widget_get_parent(popover) : nullptr;
  if (owner == nullptr || gtk_widget_get_ancestor(owner, GTK_TYPE_POPOVER_MENU_BAR) != nullptr) {
    return nullptr;
  }
  return owner;
}

// Gives the focus back to the widget a closing popover opened from, as a drop-down or a menu does
// everywhere on the desktop: to the widget itself when it takes the focus, else to the control it
// holds (a drop-down's button), else to the nearest control around it (a row). A text field keeps
// its cursor and selection, which a plain grab would replace by selecting all its text.
bool focus_popover_owner(GtkWidget* owner) {
  if (!gtk_widget_is_drawable(owner)) return false;
  if (GTK_IS_TEXT(owner)) return gtk_text_grab_focus_without_selecting(GTK_TEXT(owner)) != FALSE;
  // A field's own menu hangs under the field, around its inner text.
  if (GTK_IS_EDITABLE(owner)) {
    GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(owner));
    if (text != nullptr && GTK_IS_TEXT(text)) {
      return gtk_text_grab_focus_without_selecting(GTK_TEXT(text)) != FALSE;
    }
  }
  if (gtk_widget_get_focusable(owner)) return gtk_widget_grab_focus(owner) != FALSE;
  if (gtk_widget_grab_focus(owner)) return true;
  for (GtkWidget* up = gtk_widget_get_parent(owner); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    if (gtk_widget_get_focusable(up)) return gtk_widget_grab_focus(up) != FALSE;
  }
  return false;
}

// What is known of a focused widget that went (hidden, or taken out of the window) until the
// focus is placed.
struct LostFocus {
  GWeak<GtkWindow> window;
  GWeak<GtkWidget> lost;
  std::vector<GWeak<GtkWidget>> around;
};

// Whether the focus of `window` still has to be placed: it is nowhere, on the widget that went,
// around it, or on a widget not shown.
bool focus_is_lost(GtkWindow* window, const LostFocus& record) {
  GtkWidget* focus = gtk_window_get_focus(window);
  const GRef<GtkWidget> lost_widget = record.lost.lock();
  return focus == nullptr || focus == lost_widget.get() || one_of(focus, record.around) ||
         gtk_widget_get_root(focus) != GTK_ROOT(window) || !gtk_widget_is_drawable(focus);
}

// The focus is placed in the frame that draws the change that took the focused widget away,
// once that change is made whole: as the window's next frame begins, or, for a widget that went
// while a frame runs, in that frame's layout. The widgets it moves between are restyled and laid
// out in that frame, which draws the change and the focus together. GTK, which moves a focus
// hidden with its widget once the frame is drawn, leaves one placed meanwhile on a shown widget
// where it is. A focus the user or the program gave meanwhile is kept.
void refocus_in_next_frame(GtkWindow* window, GtkWidget* lost) {
  if (gtk_widget_get_frame_clock(GTK_WIDGET(window)) == nullptr) return;
  LostFocus record{GWeak<GtkWindow>(window), GWeak<GtkWidget>(lost), ancestors_of(lost)};
  post_frame_step(GTK_WIDGET(window), FrameStep::LostFocusPlacement, [record = std::move(record)] {
    const GRef<GtkWindow> alive = record.window.lock();
    if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get()))) return;
    if (focus_is_lost(alive.get(), record)) refocus_near(alive.get(), record.around);
  });
}

// A widget of a mapped window is unrealized only when it leaves the window (a window going away
// is unmapped first); the focus then has nowhere to stay.
void watch_focus(GtkWindow* window, FocusWatch& watch) {
  stop_watching(watch);
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus == nullptr) return;
  watch.watched.set(focus);
  watch.unrealize_handler =
      qor_core::connect(focus, "unrealize", [target = GWeak<GtkWindow>(window)](GtkWidget* self) {
        const GRef<GtkWindow> alive = target.lock();
        if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get()))) return;
        if (gtk_window_get_focus(alive.get()) == self) gtk_window_set_focus(alive.get(), nullptr);
      });
  // Unmapped first, whether hidden or on its way out of the window.
  watch.unmap_handler =
      qor_core::connect(focus, "unmap", [target = GWeak<GtkWindow>(window)](GtkWidget* self) {
        const GRef<GtkWindow> alive = target.lock();
        if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get())) ||
            gtk_window_get_focus(alive.get()) != self) {
          return;
        }
        // A popover closing hands the focus back to what opened it at once, before GTK would
        // move it on to the window's first control or the program to the nearest list.
        if (GtkWidget* owner = popover_owner(self);
            owner != nullptr && focus_popover_owner(owner)) {
          return;
        }
        refocus_in_next_frame(alive.get(), self);
      });
}

}  // namespace

void release_focus_of_removed_widgets(GtkWindow* window) {
  if (!correction_needed(GtkCorrection::RemovedWidgetFocus)) return;
  auto watch = std::make_shared<FocusWatch>();
  // A watch replaced by a second call (or dropped with the window) stops, and its handler with it.
  (void)input_records().focus_watches.insert(window, watch);
  qor_core::connect(window, "notify::focus-widget",
                    [held = std::weak_ptr<FocusWatch>(watch)](GtkWindow* self, GParamSpec*) {
                      if (const std::shared_ptr<FocusWatch> live = held.lock()) {
                        watch_focus(self, *live);
                      }
                    });
  watch_focus(window, *watch);  // a shown window may have its focus already
}

void place_focus_leaving(GtkWidget* widget) {
  if (!correction_needed(GtkCorrection::RemovedWidgetFocus)) return;
  GtkRoot* root = gtk_widget_get_root(widget);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (GTK_IS_WINDOW(root) && gtk_widget_get_mapped(widget) && focus != nullptr &&
      (focus == widget || gtk_widget_is_ancestor(focus, widget))) {
    // Kept, not let go: the stack that stops showing the widget moves the focus straight into the
    // page it shows, and the widgets around both keep their focus-within state (let go, every
    // widget up to the window loses it, and is restyled, and gains it back a moment later).
    // Where the page shown has nothing to take it, it is placed as the next frame begins.
    refocus_in_next_frame(GTK_WINDOW(root), focus);
  }
}

void set_visible_placing_focus(GtkWidget* widget, bool visible) {
  if ((gtk_widget_get_visible(widget) != FALSE) == visible) return;
  if (!visible) place_focus_leaving(widget);
  gtk_widget_set_visible(widget, visible);
}

namespace {

void reset_controllers(GtkWidget* widget) {
  const auto controllers = GRef<GListModel>::adopt(gtk_widget_observe_controllers(widget));
  for (guint i = 0; i < g_list_model_get_n_items(controllers.get()); ++i) {
    const auto controller =
        GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), i)));
    gtk_event_controller_reset(GTK_EVENT_CONTROLLER(controller.get()));
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    reset_controllers(child);
  }
}

}  // namespace

void release_before_removal(GtkWidget* widget) {
  if (widget == nullptr) return;
  if (GtkRoot* root = gtk_widget_get_root(widget)) {
    GtkWidget* focused = gtk_root_get_focus(root);
    if (focused != nullptr && (focused == widget || gtk_widget_is_ancestor(focused, widget))) {
      gtk_root_set_focus(root, nullptr);
    }
  }
  // The chain of focus children from the window down may still pass through the widget.
  for (GtkWidget* inner = widget; inner != nullptr;) {
    GtkWidget* next = gtk_widget_get_focus_child(inner);
    gtk_widget_set_focus_child(inner, nullptr);
    inner = next;
  }
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent != nullptr && gtk_widget_get_focus_child(parent) == widget) {
    gtk_widget_set_focus_child(parent, nullptr);
  }
  reset_controllers(widget);
}

}  // namespace qor_toolkit_gtk
