// What GTK and libadwaita show inside controls and around content, which a screen reader would
// read by class names ("GtkImage", "GtkPanedHandle", "GtkScrollbar", "AdwGizmo", a popover's
// "GtkPopoverContent", a stack's "GtkStackPage", a view switcher, a leaflet): each such widget is
// named or left out of the accessibility tree as it is first shown, in every window of the
// program. GTK reads widgets that are not shown as well (a stack's other pages, a scrolled
// view's idle scroll bars), so what lies unshown under a widget being shown is looked at with it,
// and what is added where no widget is being shown is looked at as it is added.
#include "corrections/decoration_names.hpp"

#include <adwaita.h>

#include <array>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "corrections/gtk_corrections.hpp"
#include "input/deferred_tasks.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

// The mark of a widget looked at already. Every widget under one being shown is asked: the mark
// sits in the widget's own data, which the map has just read, and goes with the widget, so that
// a new one at its address is looked at.
GQuark looked_at_mark() {
  static const GQuark mark = g_quark_from_static_string("qor-decoration-looked-at");
  return mark;
}

// The mark of a list whose rows are looked at as they are bound.
GQuark rows_as_bound_mark() {
  static const GQuark mark = g_quark_from_static_string("qor-decoration-rows-as-bound");
  return mark;
}

void hide(GtkAccessible* accessible) {
  gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}
void hide(GtkWidget* widget) { hide(GTK_ACCESSIBLE(widget)); }

void set_hidden(GtkWidget* widget, bool hidden) {
  if (hidden) {
    hide(widget);
  } else {
    gtk_accessible_reset_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN);
  }
}

// Whether a control (a button, a row, a field) around `widget` carries the name it is read by.
bool inside_control(GtkWidget* widget) {
  for (GtkWidget* up = gtk_widget_get_parent(widget); up != nullptr;
       up = gtk_widget_get_parent(up)) {
    if (gtk_widget_get_focusable(up)) return true;
  }
  return false;
}

bool inside(GtkWidget* widget, GType type) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  return parent != nullptr && gtk_widget_get_ancestor(parent, type) != nullptr;
}

// A stack's page is read as what it holds: a menu's pages as the menu; the pages of a stack
// inside a button (a view switcher's tab) not at all, the button's name says it; other pages by
// their title, else as content. A drop-down names its own pages (drop_down_names.cpp).
void name_stack_page(GtkStack* stack, GtkWidget* child) {
  GtkStackPage* page = gtk_stack_get_page(stack, child);
  if (page == nullptr || has_given_label(GTK_ACCESSIBLE(page))) return;
  GtkWidget* widget = GTK_WIDGET(stack);
  if (gtk_widget_get_ancestor(widget, GTK_TYPE_DROP_DOWN) != nullptr) return;
  if (gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU) != nullptr) {
    label_with_text_key(GTK_ACCESSIBLE(page), "qor_menu");
  } else if (gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON) != nullptr) {
    hide(GTK_ACCESSIBLE(page));
  } else if (const char* title = gtk_stack_page_get_title(page); title != nullptr && *title) {
    label_accessible(GTK_ACCESSIBLE(page), title);
  } else {
    label_with_text_key(GTK_ACCESSIBLE(page), "qor_content");
  }
}

// The window's own buttons, which GTK names from its catalog in the process's language: named
// from the framework's, in the language the user chose, by the class that says what each does.
struct WindowButton {
  const char* css_class;
  const char* label_key;
  const char* description_key;
};
constexpr std::array<WindowButton, 3> kWindowButtons = {{
    {"close", "qor_close", "qor_close_window"},
    {"minimize", "qor_minimize", "qor_minimize_window"},
    {"maximize", "qor_maximize", "qor_maximize_window"},
}};

void name_window_button(GtkWidget* button) {
  for (const WindowButton& kind : kWindowButtons) {
    if (!gtk_widget_has_css_class(button, kind.css_class)) continue;
    label_with_text_key(button, kind.label_key);
    describe_with_text_key(GTK_ACCESSIBLE(button), kind.description_key);
    return;
  }
}

// A squeezer shows one of its children at a time; the others are left out while they are not
// shown (a view switcher title's narrow switcher and plain title).
void follow_squeezer(GtkWidget* squeezer) {
  const auto sync = [](AdwSqueezer* self) {
    GtkWidget* shown = adw_squeezer_get_visible_child(self);
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(self)); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      set_hidden(child, shown != nullptr && child != shown);
    }
  };
  sync(ADW_SQUEEZER(squeezer));
  qor_core::connect(squeezer, "notify::visible-child",
                    [sync](AdwSqueezer* self, GParamSpec*) { sync(self); });
}

// A title widget is read by the title it shows, as it changes.
template <class Get>
void follow_title(GtkWidget* widget, const char* signal, Get get) {
  const auto sync = [get](GtkWidget* self) {
    const char* title = get(self);
    if (title != nullptr && *title) {
      label_accessible(GTK_ACCESSIBLE(self), title);
    } else {
      label_with_text_key(self, "qor_content");
    }
  };
  sync(widget);
  qor_core::connect(widget, signal, [sync](GtkWidget* self, GParamSpec*) { sync(self); });
}

void name_or_hide(GtkWidget* widget) {
  const std::string_view type = G_OBJECT_TYPE_NAME(widget);
  if (GtkWidget* parent = gtk_widget_get_parent(widget); parent != nullptr && GTK_IS_STACK(parent)) {
    name_stack_page(GTK_STACK(parent), widget);
  }
  if (GTK_IS_BUTTON(widget) && inside(widget, GTK_TYPE_WINDOW_CONTROLS)) {
    name_window_button(widget);
  } else if (GTK_IS_IMAGE(widget)) {
    // An icon on a control only repeats what the control's name says; an image standing on its
    // own keeps whatever name the program gave it.
    if (inside_control(widget)) hide(widget);
  } else if (GTK_IS_PICTURE(widget)) {
    // A picture the program gave no words is decoration.
    if (!has_given_label(GTK_ACCESSIBLE(widget))) hide(widget);
  } else if (type == "GtkBuiltinIcon" || type == "GtkPanedHandle") {
    // A drop-down's or an expander's arrow, a check's mark: the control says what it is; the
    // split pane itself takes the focus and carries the name.
    hide(widget);
  } else if (GTK_IS_SCROLLBAR(widget)) {
    label_with_text_key(widget, "qor_scroll_bar");
  } else if (GTK_IS_RANGE(widget) && GTK_IS_SCROLLBAR(gtk_widget_get_parent(widget))) {
    hide(widget);  // the scroll bar's own trough, read as the scroll bar
  } else if (type == "GtkPopoverContent") {
    // A popover's own box around what it shows: named where leaving it out would take the menu's
    // items with it.
    if (correction_needed(GtkCorrection::AccessibleNoneHidesChildren)) {
      label_with_text_key(widget, "qor_menu");
    } else {
      hide(widget);
    }
  } else if (GTK_IS_POPOVER(widget) && !GTK_IS_POPOVER_MENU(widget)) {
    // A drop-down names its list's popover after itself; any other is read as a menu.
    if (!has_given_label(GTK_ACCESSIBLE(widget))) label_with_text_key(widget, "qor_menu");
  } else if ((type == "AdwGizmo" || type == "AdwIndicatorBin") && inside(widget, GTK_TYPE_BUTTON)) {
    hide(widget);  // a tab's icon and its badge's frame, read as the tab
  } else if (type == "AdwGizmo" && inside(widget, ADW_TYPE_HEADER_BAR)) {
    label_with_text_key(widget, "qor_toolbar");  // a header bar's group of buttons
  } else if (ADW_IS_VIEW_SWITCHER(widget)) {
    label_with_text_key(widget, "qor_sections");  // a tab list of the sections
  } else if (ADW_IS_VIEW_SWITCHER_BAR(widget)) {
    // The bottom bar holds a second list of the same tabs, left out while it is not revealed.
    label_with_text_key(widget, "qor_sections");
    const auto sync = [](GtkWidget* self) {
      set_hidden(self, !adw_view_switcher_bar_get_reveal(ADW_VIEW_SWITCHER_BAR(self)));
    };
    sync(widget);
    qor_core::connect(widget, "notify::reveal", [sync](GtkWidget* self, GParamSpec*) { sync(self); });
  } else if (GTK_IS_ACTION_BAR(widget)) {
    label_with_text_key(widget, "qor_toolbar");
  } else if (ADW_IS_SQUEEZER(widget)) {
    label_with_text_key(widget, "qor_content");
    follow_squeezer(widget);
  } else if (ADW_IS_LEAFLET(widget)) {
    label_with_text_key(widget, "qor_content");
  } else if (ADW_IS_VIEW_SWITCHER_TITLE(widget)) {
    follow_title(widget, "notify::title", [](GtkWidget* self) {
      return adw_view_switcher_title_get_title(ADW_VIEW_SWITCHER_TITLE(self));
    });
  } else if (ADW_IS_WINDOW_TITLE(widget)) {
    follow_title(widget, "notify::title", [](GtkWidget* self) {
      return adw_window_title_get_title(ADW_WINDOW_TITLE(self));
    });
  }
}

// True when `widget` was not looked at before.
bool look_at(GtkWidget* widget) {
  if (g_object_get_qdata(G_OBJECT(widget), looked_at_mark()) != nullptr) return false;
  g_object_set_qdata(G_OBJECT(widget), looked_at_mark(), GINT_TO_POINTER(1));
  name_or_hide(widget);
  return true;
}

void look_at_all_under(GtkWidget* top) {
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    look_at(child);
    look_at_all_under(child);
  }
}

gboolean on_widget_map(GSignalInvocationHint*, guint count, const GValue* values,
                       gpointer) noexcept {
  qor::ffi_guard([&] {
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) return;
    auto* object = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WIDGET(object)) return;
    auto* widget = GTK_WIDGET(object);
    look_at(widget);
    // A list keeps dozens of rows out of view, each shown again as it scrolls in: the program's
    // own lists look at each row as they bind it, and another list's row looked at once is not
    // walked again each time the list is shown. What a row gets later is looked at as it comes:
    // as the row is bound, or as the program attaches it (name_decorations_added).
    if (g_object_get_qdata(object, rows_as_bound_mark()) != nullptr) return;
    const bool list = GTK_IS_LIST_VIEW(widget) || GTK_IS_GRID_VIEW(widget);
    // Its shown children have been mapped before it; the others are read all the same.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (gtk_widget_get_mapped(child)) continue;
      if (look_at(child) || !list) look_at_all_under(child);
    }
  });
  return TRUE;  // stays for every later widget
}

thread_local constinit bool t_installed = false;

// The rows bound out of view and not looked at yet. The look posted for them owns them; the
// thread knows the batch still open to more rows until that look runs (or is dropped unrun).
struct RowBatch {
  RowBatch() = default;
  RowBatch(const RowBatch&) = delete;
  RowBatch& operator=(const RowBatch&) = delete;
  ~RowBatch();

  // Held until the look: a reference costs less than a weak one, which takes GLib's lock.
  std::vector<qor_core::GRef<GtkWidget>> rows;
};

RowBatch*& open_row_batch() {
  thread_local constinit RowBatch* open = nullptr;
  return open;
}

RowBatch::~RowBatch() {
  if (open_row_batch() == this) open_row_batch() = nullptr;
}

}  // namespace

void name_decorations_under(GtkWidget* top) {
  if (correction_needed(GtkCorrection::AccessibleClassNames)) look_at_all_under(top);
}

void name_decorations_added(GtkWidget* widget) {
  // A shown widget was looked at as it was mapped; elsewhere than in a row of the program's own
  // lists, a widget not shown is looked at as a widget above it is shown.
  if (!t_installed || gtk_widget_get_mapped(widget)) return;
  GtkWidget* list = gtk_widget_get_ancestor(widget, GTK_TYPE_LIST_VIEW);
  if (list == nullptr || g_object_get_qdata(G_OBJECT(list), rows_as_bound_mark()) == nullptr) {
    return;
  }
  look_at(widget);
  look_at_all_under(widget);
}

void name_rows_as_bound(GtkWidget* list) {
  g_object_set_qdata(G_OBJECT(list), rows_as_bound_mark(), GINT_TO_POINTER(1));
}

void name_row_decorations(GtkWidget* row) {
  // In view, the row was looked at as it was mapped; out of view, or in a list not in a window
  // yet, the list's map will not walk it. A list binds a row before it places it: the rows it
  // shows are mapped in the same frame, and each widget of theirs is looked at as it is mapped,
  // so only the rows still not shown once the frame is drawn are walked.
  if (!t_installed || gtk_widget_get_mapped(row)) return;
  if (RowBatch* open = open_row_batch()) {
    open->rows.push_back(qor_core::GRef<GtkWidget>::retain(row));
    return;
  }
  auto batch = std::make_unique<RowBatch>();
  batch->rows.push_back(qor_core::GRef<GtkWidget>::retain(row));
  open_row_batch() = batch.get();
  post_idle_task([batch = std::move(batch)] {
    open_row_batch() = nullptr;
    for (const qor_core::GRef<GtkWidget>& bound : batch->rows) {
      if (gtk_widget_get_mapped(bound.get())) continue;
      look_at(bound.get());
      look_at_all_under(bound.get());
    }
  });
}

void name_decorations_as_shown() {
  if (!correction_needed(GtkCorrection::AccessibleClassNames) || std::exchange(t_installed, true)) {
    return;
  }
  // The signal exists once the widget class does, which no widget may have made yet.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  const guint map_signal = g_signal_lookup("map", GTK_TYPE_WIDGET);
  g_signal_add_emission_hook(map_signal, 0, on_widget_map, nullptr, nullptr);
}

}  // namespace qor_toolkit_gtk
