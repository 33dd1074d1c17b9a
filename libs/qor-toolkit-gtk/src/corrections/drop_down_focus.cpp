// GTK moves the focus into a drop-down's list as its popover maps. The first time, the list has
// made no rows yet, so the focus lands on the first row; later, it lands on the row that last had
// it, which a choice made from outside the list does not move. Either way the arrows would start
// from another option than the chosen one: the chosen row takes the focus once it is built, which
// on a slow machine can be many frames after the popover maps (its window is laid out only once
// the X server has shown it).
//
// The list also selects the row under a resting pointer each time it is laid out again (a key
// that moves the focus is enough), and the drop-down picks the list's selection, not the focused
// row: Return would choose the option under the pointer. The focused row is selected first.
#include "corrections/drop_down_focus.hpp"

#include "corrections/gtk_corrections.hpp"
#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"
#include "widgets/widget_descendants.hpp"

namespace qor_toolkit_gtk {
namespace {

// Frames a list that has built rows may take to build the chosen one after it was asked to show
// it, before the focus is left where GTK put it (an option whose row shows no such text).
constexpr int kFramesToBuildChosenRow = 3;

// The text of the chosen option; null when nothing is chosen or the option shows no text.
const char* chosen_option_text(GtkDropDown* drop_down) {
  gpointer item = gtk_drop_down_get_selected_item(drop_down);
  return item != nullptr && GTK_IS_STRING_OBJECT(item)
             ? gtk_string_object_get_string(GTK_STRING_OBJECT(item))
             : nullptr;
}

// Whether the focus is on a row of the list showing the chosen option.
bool focus_on_chosen(GtkDropDown* drop_down, GtkWidget* list) {
  GtkRoot* root = gtk_widget_get_root(list);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  if (focus == nullptr || focus == list || !gtk_widget_is_ancestor(focus, list)) return false;
  const char* chosen = chosen_option_text(drop_down);
  if (chosen == nullptr) return true;
  GtkWidget* label =
      GTK_IS_LABEL(focus) ? focus : first_descendant_of_type(focus, GTK_TYPE_LABEL);
  return label != nullptr && g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), chosen) == 0;
}

// The row of the open list showing `text`; null while it is not built.
GtkWidget* row_showing(GtkWidget* list, const char* text) {
  for (GtkWidget* row = gtk_widget_get_first_child(list); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    GtkWidget* label = first_descendant_of_type(row, GTK_TYPE_LABEL);
    if (label != nullptr && g_strcmp0(gtk_label_get_text(GTK_LABEL(label)), text) == 0) return row;
  }
  return nullptr;
}

enum class ChosenRow { Focused, NotBuilt };

// Points the list's own record of its focused row, from which the arrows move, at the chosen
// option (the action a row calls as it takes the focus, which also asks the list to build that
// row), and gives that row the focus once it is built.
ChosenRow focus_chosen_row(GtkDropDown* drop_down, GtkWidget* list) {
  const guint chosen = gtk_drop_down_get_selected(drop_down);
  const char* text = chosen_option_text(drop_down);
  if (chosen == GTK_INVALID_LIST_POSITION || text == nullptr) return ChosenRow::Focused;
  if (focus_on_chosen(drop_down, list)) return ChosenRow::Focused;
  gtk_widget_activate_action(list, "list.scroll-to-item", "u", chosen);
  GtkWidget* row = row_showing(list, text);
  if (row == nullptr) return ChosenRow::NotBuilt;
  gtk_widget_grab_focus(row);
  return ChosenRow::Focused;
}

// An opening list waiting for the chosen row: as long as the list stays open and has built no
// row (its window not shown yet, however long that takes), then a few frames more. A frame tick
// on the list, so the list is alive while it runs.
struct Opening {
  GtkWidget* list;
  qor_core::GWeak<GtkDropDown> drop_down;
  int frames_left_once_built = kFramesToBuildChosenRow;

  // Whether to look again on the next frame.
  bool operator()(GdkFrameClock*) {
    const qor_core::GRef<GtkDropDown> owner = drop_down.lock();
    if (!owner || !gtk_widget_get_mapped(list)) return false;
    if (focus_chosen_row(owner.get(), list) == ChosenRow::Focused) return false;
    if (gtk_widget_get_first_child(list) == nullptr) return true;
    return --frames_left_once_built > 0;
  }
};

// The row of the list that holds the focus; null when the focus is elsewhere.
GtkWidget* focused_row(GtkWidget* list) {
  GtkRoot* root = gtk_widget_get_root(list);
  GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  while (focus != nullptr && gtk_widget_get_parent(focus) != list) {
    focus = gtk_widget_get_parent(focus);
  }
  return focus;
}

bool activates_row(guint keyval) {
  return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// Before a key activates a row of the list, selects that row (the action its own Space calls),
// so that the drop-down picks the focused option.
void select_focused_row_on_activation(GtkWidget* list) {
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  qor_core::connect(keys, "key-pressed", gboolean{FALSE},
                    [](GtkEventControllerKey* controller, guint keyval, guint,
                       GdkModifierType) -> gboolean {
                      if (!activates_row(keyval)) return FALSE;
                      GtkWidget* row = focused_row(
                          gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
                      if (row != nullptr) {
                        gtk_widget_activate_action(row, "listitem.select", "(bb)", FALSE, FALSE);
                      }
                      return FALSE;
                    });
  gtk_widget_add_controller(list, keys);
}

}  // namespace

void focus_chosen_option_on_open(GtkWidget* drop_down) {
  if (!GTK_IS_DROP_DOWN(drop_down) || !correction_needed(GtkCorrection::DropDownOpening)) return;
  GtkWidget* popover = first_descendant_of_type(drop_down, GTK_TYPE_POPOVER);
  GtkWidget* list =
      popover != nullptr ? first_descendant_of_type(popover, GTK_TYPE_LIST_VIEW) : nullptr;
  if (list == nullptr) return;
  qor_core::connect(
      popover, "map",
      [weak_list = qor_core::GWeak<GtkWidget>(list),
       weak_drop_down = qor_core::GWeak<GtkDropDown>(GTK_DROP_DOWN(drop_down))](GtkWidget*) {
        const qor_core::GRef<GtkWidget> alive = weak_list.lock();
        const qor_core::GRef<GtkDropDown> owner = weak_drop_down.lock();
        if (!alive || !owner) return;
        // A row built already takes the focus now; otherwise at the first frame that has it.
        if (focus_chosen_row(owner.get(), alive.get()) == ChosenRow::Focused) return;
        add_frame_tick(alive.get(), FrameStep::DropDownOpening,
                       Opening{alive.get(), weak_drop_down});
      });
  select_focused_row_on_activation(list);
}

}  // namespace qor_toolkit_gtk
