#include "menus/text_field_menu.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <string>
#include <string_view>

#include "corrections/gtk_corrections.hpp"
#include "corrections/menu_on_press.hpp"
#include "menus/menu_shortcuts.hpp"
#include "qor/num.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kGroup = "qor-text";
constexpr int kTakeOffPriority = 200;

// An entry of the menu: its text key, its action in the menu's group, and the inner text widget's
// action it runs, which is what GTK's own menu runs.
struct EntryRow {
  std::string_view key;
  const char* name;
  const char* text_action;
};

constexpr std::array<EntryRow, 6> kEntries = {{
    {"qor_cut", "cut", "clipboard.cut"},
    {"qor_copy", "copy", "clipboard.copy"},
    {"qor_paste", "paste", "clipboard.paste"},
    {"qor_delete", "delete", "selection.delete"},
    {"qor_select_all", "select-all", "selection.select-all"},
    {"qor_insert_emoji", "insert-emoji", "misc.insert-emoji"},
}};
constexpr std::string_view kInsertEmoji = "insert-emoji";

GtkWidget* inner_text(GtkWidget* entry) {
  GtkEditable* delegate = gtk_editable_get_delegate(GTK_EDITABLE(entry));
  return delegate != nullptr ? GTK_WIDGET(delegate) : entry;
}

bool clipboard_has_text(GtkWidget* widget) {
  GdkContentFormats* formats = gdk_clipboard_get_formats(gtk_widget_get_clipboard(widget));
  return formats != nullptr && gdk_content_formats_contain_gtype(formats, G_TYPE_STRING);
}

// What each entry can do now, as GTK's own menu tells it.
void update_enabled(GtkWidget* entry, GActionMap* group) {
  GtkEditable* editable = GTK_EDITABLE(entry);
  const bool selected = gtk_editable_get_selection_bounds(editable, nullptr, nullptr) != FALSE;
  const bool writable = gtk_editable_get_editable(editable) != FALSE;
  const char* text = gtk_editable_get_text(editable);
  const bool has_text = text != nullptr && *text != '\0';
  // As the text widget allows its emoji chooser: a field for an address or a number has none.
  GtkWidget* inner = inner_text(entry);
  const bool emoji = writable && GTK_IS_TEXT(inner) &&
                     (gtk_text_get_input_hints(GTK_TEXT(inner)) & GTK_INPUT_HINT_NO_EMOJI) == 0;
  const std::array<bool, kEntries.size()> enabled = {
      selected && writable, selected, writable && clipboard_has_text(entry), selected && writable,
      has_text,             emoji};
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    GAction* action = g_action_map_lookup_action(group, kEntries[i].name);
    if (action != nullptr) g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled[i]);
  }
}

GActionMap* action_group_of(GtkWidget* entry) {
  return G_ACTION_MAP(g_object_get_data(G_OBJECT(entry), kGroup));
}

qor_core::GRef<GMenu> menu_model() {
  const auto edits = qor_core::GRef<GMenu>::adopt(g_menu_new());
  const auto all = qor_core::GRef<GMenu>::adopt(g_menu_new());
  for (const EntryRow& row : kEntries) {
    const std::string label =
        qor_reactive::untracked([&] { return qor_localization::tr(row.key); });
    const std::string detailed = std::string(kGroup) + "." + row.name;
    const auto item =
        qor_core::GRef<GMenuItem>::adopt(g_menu_item_new(label.c_str(), detailed.c_str()));
    // Left out, as GTK's own menu leaves it, where the field takes no emoji.
    if (row.name == kInsertEmoji) {
      g_menu_item_set_attribute(item.get(), "hidden-when", "s", "action-disabled");
    }
    g_menu_append_item(row.name == std::string_view("select-all") || row.name == kInsertEmoji
                           ? all.get()
                           : edits.get(),
                       item.get());
  }
  auto root = qor_core::GRef<GMenu>::adopt(g_menu_new());
  g_menu_append_section(root.get(), nullptr, G_MENU_MODEL(edits.get()));
  g_menu_append_section(root.get(), nullptr, G_MENU_MODEL(all.get()));
  return root;
}

// Takes a closed menu off its field at idle: an entry picked may still be running.
void take_off_later(GtkWidget* popover) {
  g_idle_add_full(
      kTakeOffPriority,
      [](gpointer data) noexcept -> gboolean {
        qor::ffi_guard([&] {
          GtkWidget* widget = static_cast<GtkWidget*>(data);
          if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
        });
        return G_SOURCE_REMOVE;
      },
      g_object_ref(popover), g_object_unref);
}

// The arrows move between the menu's entries only: GTK's menu scrolls them in a pane that takes
// the focus itself when no entry past the focused one is enabled, and that pane has no name.
void keep_focus_on_entries(GtkWidget* top) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_SCROLLED_WINDOW(child) || GTK_IS_VIEWPORT(child)) {
      gtk_widget_set_focusable(child, FALSE);
    }
    keep_focus_on_entries(child);
  }
}

// The menu, made anew at each opening in the current language, under the field itself, which the
// accessibility tree holds; not yet up.
GtkWidget* new_menu(GtkWidget* entry, double x, double y) {
  GActionMap* group = action_group_of(entry);
  if (group == nullptr) return nullptr;
  update_enabled(entry, group);
  const qor_core::GRef<GMenu> model = menu_model();
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()));
  if (correction_needed(GtkCorrection::MenuPaneFocus)) keep_focus_on_entries(popover);
  gtk_widget_set_parent(popover, entry);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  label_with_text_key(popover, "qor_menu");
  pass_application_shortcuts(popover);
  const GdkRectangle rect{qor::sat_cast<int>(x), qor::sat_cast<int>(y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &rect);
  qor_core::connect(popover, "closed",
                    [](GtkPopover* closed) { take_off_later(GTK_WIDGET(closed)); });
  return popover;
}

bool opens_menu(guint keyval, GdkModifierType modifiers) {
  const auto pressed =
      static_cast<GdkModifierType>(modifiers & gtk_accelerator_get_default_mod_mask());
  if (keyval == GDK_KEY_Menu) return pressed == 0;
  return keyval == GDK_KEY_F10 && pressed == GDK_SHIFT_MASK;
}

// Where the keyboard opens the menu: under the text cursor.
std::pair<double, double> cursor_point(GtkWidget* entry) {
  GtkWidget* text = inner_text(entry);
  const int position = gtk_editable_get_position(GTK_EDITABLE(entry));
  double x = gtk_widget_get_width(entry) / 2.0;
  if (GTK_IS_TEXT(text)) {
    graphene_rect_t strong;
    gtk_text_compute_cursor_extents(GTK_TEXT(text), static_cast<gsize>(std::max(position, 0)),
                                    &strong, nullptr);
    graphene_point_t to;
    if (gtk_widget_compute_point(text, entry, &strong.origin, &to)) x = to.x;
  }
  return {x, gtk_widget_get_height(entry) / 2.0};
}

}  // namespace

void give_text_field_menu(GtkWidget* entry) {
  if (!correction_needed(GtkCorrection::TextFieldMenuHidden) || entry == nullptr ||
      !GTK_IS_EDITABLE(entry) || g_object_get_data(G_OBJECT(entry), kGroup) != nullptr) {
    return;
  }
  const auto group = qor_core::GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
  for (const EntryRow& row : kEntries) {
    const auto action = qor_core::GRef<GSimpleAction>::adopt(g_simple_action_new(row.name, nullptr));
    qor_core::connect(action.get(), "activate",
                      [weak = qor_core::GWeak<GtkWidget>(entry), name = row.text_action](
                          GSimpleAction*, GVariant*) {
                        if (const qor_core::GRef<GtkWidget> alive = weak.lock()) {
                          gtk_widget_activate_action(inner_text(alive.get()), name, nullptr);
                        }
                      });
    g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
  }
  gtk_widget_insert_action_group(entry, kGroup, G_ACTION_GROUP(group.get()));
  g_object_set_data_full(G_OBJECT(entry), kGroup, g_object_ref(group.get()), g_object_unref);
  // A menu still open when the field goes is taken along: GTK would leave a child on a finalized
  // widget.
  qor_core::connect(entry, "destroy", [](GtkWidget* going) {
    for (GtkWidget* child = gtk_widget_get_first_child(going); child != nullptr;) {
      GtkWidget* next = gtk_widget_get_next_sibling(child);
      if (GTK_IS_POPOVER_MENU(child)) gtk_widget_unparent(child);
      child = next;
    }
  });

  // Before the inner text widget's own handling, which would open GTK's menu.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
  qor_core::connect(click, "pressed", [](GtkGestureClick* gesture, int, double x, double y) {
    GtkWidget* field = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    GtkWidget* popover = new_menu(field, x, y);
    if (popover == nullptr) {
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    // The press takes the focus as GTK's own does, keeping the text's selection as it is.
    GtkWidget* text = inner_text(field);
    if (!gtk_widget_has_focus(text)) {
      if (GTK_IS_TEXT(text)) {
        gtk_text_grab_focus_without_selecting(GTK_TEXT(text));
      } else {
        gtk_widget_grab_focus(field);
      }
    }
    pop_up_on_press(popover, GTK_GESTURE(gesture));
  });
  gtk_widget_add_controller(entry, GTK_EVENT_CONTROLLER(click));

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType modifiers)
          -> gboolean {
        if (!opens_menu(keyval, modifiers)) return FALSE;
        GtkWidget* field = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
        const auto [x, y] = cursor_point(field);
        if (GtkWidget* popover = new_menu(field, x, y)) gtk_popover_popup(GTK_POPOVER(popover));
        return TRUE;
      });
  gtk_widget_add_controller(entry, keys);
}

}  // namespace qor_toolkit_gtk
