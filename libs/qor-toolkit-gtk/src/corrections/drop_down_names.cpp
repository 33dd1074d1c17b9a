// What a screen reader reads inside a drop-down, whose own parts GTK leaves unnamed (and so read
// by their class names): the option shown on its button, and each option of its open list.
#include "corrections/drop_down_names.hpp"

#include <cstring>

#include "corrections/gtk_corrections.hpp"
#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "widgets/widget_descendants.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kToldLabel = "qor-told-label";

GtkWidget* first_label_under(GtkWidget* top) {
  if (GTK_IS_LABEL(top)) return top;
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = first_label_under(child)) return found;
  }
  return nullptr;
}

// The row on the button that shows the chosen option: the page of the button's stack that is not
// the bare "(None)" label shown without a choice. Found by its place rather than by its focus,
// which the correction below takes away.
GtkWidget* shown_option_row(GtkWidget* drop_down) {
  GtkWidget* button = first_descendant_of_type(drop_down, GTK_TYPE_TOGGLE_BUTTON);
  GtkWidget* stack = button != nullptr ? first_descendant_of_type(button, GTK_TYPE_STACK) : nullptr;
  if (stack == nullptr) return nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(stack); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_LABEL(child)) return child;
  }
  return nullptr;
}

// Sets the label only when it changed: every accessible change reaches the accessibility bus.
void tell_label(GtkWidget* widget, const char* text) {
  const auto* told = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), kToldLabel));
  if (told != nullptr && std::strcmp(told, text) == 0) return;
  g_object_set_data_full(G_OBJECT(widget), kToldLabel, g_strdup(text), g_free);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

// Each row of the open list is named after the option it shows. The rows are made as the list is
// laid out, so they are named at its first frame, and again at each opening: options replaced
// while it was closed show in rows bound anew. Answers whether to look again on the next frame.
bool name_option_rows(GtkWidget* list) {
  bool found = false;
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    if (GtkWidget* label = first_label_under(row)) {
      tell_label(row, gtk_label_get_text(GTK_LABEL(label)));
      found = true;
    }
  }
  return !found && gtk_widget_get_mapped(list);
}

// The button shows the chosen option in a row of its own, named after the option.
const char* selected_text(GtkDropDown* drop_down) {
  gpointer item = gtk_drop_down_get_selected_item(drop_down);
  return item != nullptr && GTK_IS_STRING_OBJECT(item)
             ? gtk_string_object_get_string(GTK_STRING_OBJECT(item))
             : "";
}

// The stack that shows the option on the button: its page in view is read as the option it shows
// (or the "(None)" shown without a choice), and the other is left out while it is not in view.
void name_stack_pages(GtkDropDown* drop_down, GtkWidget* shown) {
  GtkWidget* stack = gtk_widget_get_parent(shown);
  if (stack == nullptr || !GTK_IS_STACK(stack)) return;
  GtkWidget* in_view = gtk_stack_get_visible_child(GTK_STACK(stack));
  for (GtkWidget* child = gtk_widget_get_first_child(stack); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    GtkStackPage* page = gtk_stack_get_page(GTK_STACK(stack), child);
    if (page == nullptr) continue;
    if (child != in_view) {
      gtk_accessible_update_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
      continue;
    }
    gtk_accessible_reset_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN);
    GtkWidget* label = first_label_under(child);
    const char* text = child == shown  ? selected_text(drop_down)
                       : label != nullptr ? gtk_label_get_text(GTK_LABEL(label))
                                          : "";
    label_accessible(GTK_ACCESSIBLE(page), text);
  }
}

void name_shown_option(GtkDropDown* drop_down, GtkWidget* shown) {
  tell_label(shown, selected_text(drop_down));
  name_stack_pages(drop_down, shown);
}

}  // namespace

void name_drop_down_parts(GtkWidget* drop_down) {
  if (!GTK_IS_DROP_DOWN(drop_down) || !correction_needed(GtkCorrection::AccessibleClassNames)) {
    return;
  }
  if (GtkWidget* shown = shown_option_row(drop_down)) {
    name_shown_option(GTK_DROP_DOWN(drop_down), shown);
    qor_core::connect(drop_down, "notify::selected-item",
                      [row = qor_core::GWeak<GtkWidget>(shown)](GtkDropDown* self, GParamSpec*) {
                        if (const qor_core::GRef<GtkWidget> alive = row.lock()) {
                          name_shown_option(self, alive.get());
                        }
                      });
    if (GtkWidget* stack = gtk_widget_get_parent(shown); stack != nullptr && GTK_IS_STACK(stack)) {
      qor_core::connect(stack, "notify::visible-child",
                        [drop_down, row = qor_core::GWeak<GtkWidget>(shown)](GtkStack*, GParamSpec*) {
                          if (const qor_core::GRef<GtkWidget> alive = row.lock()) {
                            name_stack_pages(GTK_DROP_DOWN(drop_down), alive.get());
                          }
                        });
    }
  }
  GtkWidget* popover = first_descendant_of_type(drop_down, GTK_TYPE_POPOVER);
  GtkWidget* list =
      popover != nullptr ? first_descendant_of_type(popover, GTK_TYPE_LIST_VIEW) : nullptr;
  if (list == nullptr) return;
  qor_core::connect(popover, "map", [weak = qor_core::GWeak<GtkWidget>(list)](GtkWidget*) {
    if (const qor_core::GRef<GtkWidget> alive = weak.lock()) {
      // A frame tick on the list: the list is alive while it runs.
      add_frame_tick(alive.get(), FrameStep::DropDownRowNames,
                     [list = alive.get()](GdkFrameClock*) { return name_option_rows(list); });
    }
  });
}

// GTK marks the row focusable though the button takes the focus, which leaves a stop in the Tab
// chain that does nothing.
void keep_shown_option_out_of_focus(GtkWidget* drop_down) {
  if (!GTK_IS_DROP_DOWN(drop_down) ||
      !correction_needed(GtkCorrection::DropDownShownRowFocusable)) {
    return;
  }
  if (GtkWidget* shown = shown_option_row(drop_down)) gtk_widget_set_focusable(shown, FALSE);
}

}  // namespace qor_toolkit_gtk
