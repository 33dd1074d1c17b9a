// GTK moves the focus into a drop-down's list as its popover maps. The first time, the list has
// made no rows yet, so the focus lands on the first row; later, it lands on the row that last had
// it, which a choice made from outside the list does not move. Either way the arrows would start
// from another option than the chosen one: the chosen row takes the focus once it is built.
#include "widgets/drop_down_focus.hpp"
#include "widgets/widget_descendants.hpp"

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Frames an opening list may take to build its rows before the focus is left where GTK put it.
constexpr int kFramesToBuildRows = 30;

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

// Points the list's own record of its focused row, from which the arrows move, at the chosen
// option (the action a row calls as it takes the focus), and gives that row the focus; false
// while the row is not built.
bool focus_chosen_row(GtkDropDown* drop_down, GtkWidget* list) {
  const guint chosen = gtk_drop_down_get_selected(drop_down);
  const char* text = chosen_option_text(drop_down);
  if (chosen == GTK_INVALID_LIST_POSITION || text == nullptr) return true;
  if (focus_on_chosen(drop_down, list)) return true;
  GtkWidget* row = row_showing(list, text);
  if (row == nullptr) return false;
  gtk_widget_activate_action(list, "list.scroll-to-item", "u", chosen);
  gtk_widget_grab_focus(row);
  return focus_on_chosen(drop_down, list);
}

struct Opening {
  qor_core::GWeak<GtkDropDown> drop_down;
  int frames_left = kFramesToBuildRows;
};

gboolean focus_when_built(GtkWidget* list, GdkFrameClock*, gpointer data) noexcept {
  return qor::ffi_guard(G_SOURCE_REMOVE, [&]() -> gboolean {
    auto* opening = static_cast<Opening*>(data);
    const qor_core::GRef<GtkDropDown> drop_down = opening->drop_down.lock();
    if (!drop_down || !gtk_widget_get_mapped(list)) return G_SOURCE_REMOVE;
    if (focus_chosen_row(drop_down.get(), list)) return G_SOURCE_REMOVE;
    return --opening->frames_left > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  });
}

void free_opening(gpointer data) noexcept {
  qor::ffi_guard([&] { delete static_cast<Opening*>(data); });
}

}  // namespace

void focus_chosen_option_on_open(GtkWidget* drop_down) {
  if (!GTK_IS_DROP_DOWN(drop_down)) return;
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
        if (focus_chosen_row(owner.get(), alive.get())) return;
        gtk_widget_add_tick_callback(alive.get(), focus_when_built, new Opening{weak_drop_down},
                                     free_opening);
      });
}

}  // namespace qor_toolkit_gtk
