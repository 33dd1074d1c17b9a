#include "qor_toolkit_gtk/accessible_names.hpp"

#include <string>

#include "corrections/gtk_corrections.hpp"
#include "qor_core/gobject.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kLabelled = "qor-accessible-labelled";
// The framework keys an accessible's label and description were written from, so that a change
// of language writes them again.
constexpr const char* kLabelKey = "qor-accessible-label-key";
constexpr const char* kDescriptionKey = "qor-accessible-description-key";

std::string text_of_key(std::string_view key) {
  // Read untracked: a widget built inside an effect must not tie it to the language.
  return qor_reactive::untracked([&] { return qor_localization::tr(key); });
}

void write_label(GtkAccessible* accessible, const std::string& text) {
  gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}
void write_description(GtkAccessible* accessible, const std::string& text) {
  gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
}

void remember_key(GtkAccessible* accessible, const char* mark, std::string_view key) {
  g_object_set_data_full(G_OBJECT(accessible), mark, g_strndup(key.data(), key.size()), g_free);
}

void rewrite_keyed(GtkAccessible* accessible) {
  if (const auto* key =
          static_cast<const char*>(g_object_get_data(G_OBJECT(accessible), kLabelKey))) {
    write_label(accessible, text_of_key(key));
  }
  if (const auto* key =
          static_cast<const char*>(g_object_get_data(G_OBJECT(accessible), kDescriptionKey))) {
    write_description(accessible, text_of_key(key));
  }
}

void rewrite_keyed_under(GtkWidget* widget) {
  rewrite_keyed(GTK_ACCESSIBLE(widget));
  // A stack's pages are accessibles of their own, outside the widget tree.
  if (GTK_IS_STACK(widget)) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GtkStackPage* page = gtk_stack_get_page(GTK_STACK(widget), child)) {
        rewrite_keyed(GTK_ACCESSIBLE(page));
      }
    }
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    rewrite_keyed_under(child);
  }
}

void set_label(GtkWidget* widget, const std::string& label) {
  label_accessible(GTK_ACCESSIBLE(widget), label);
}

// A control that shows no text of its own, so the text beside it names it. Buttons with a label
// (the options of a row of linked toggles) keep theirs.
bool is_unlabelled_control(GtkWidget* widget) {
  if (GTK_IS_CHECK_BUTTON(widget)) {
    return gtk_check_button_get_label(GTK_CHECK_BUTTON(widget)) == nullptr;
  }
  if (GTK_IS_BUTTON(widget))
    return gtk_button_get_label(GTK_BUTTON(widget)) == nullptr &&
           !GTK_IS_LABEL(gtk_button_get_child(GTK_BUTTON(widget)));
  return GTK_IS_SWITCH(widget) || GTK_IS_DROP_DOWN(widget) || GTK_IS_ENTRY(widget) ||
         GTK_IS_SPIN_BUTTON(widget) || GTK_IS_SCALE(widget);
}

bool is_control(GtkWidget* widget) {
  return GTK_IS_SWITCH(widget) || GTK_IS_DROP_DOWN(widget) || GTK_IS_ENTRY(widget) ||
         GTK_IS_SPIN_BUTTON(widget) || GTK_IS_SCALE(widget) || GTK_IS_BUTTON(widget);
}

// The drop-down's toggle buttons: what the keyboard reaches and a screen reader reads; and the
// list it opens, which holds its options.
void label_inner_buttons(GtkWidget* widget, const std::string& label) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // The popover holding the list as well, which would otherwise be read by its class name.
    if (GTK_IS_TOGGLE_BUTTON(child) || GTK_IS_LIST_VIEW(child) || GTK_IS_POPOVER(child)) {
      set_label(child, label);
    }
    label_inner_buttons(child, label);
  }
}

void label_all(GtkWidget* widget, const std::string& label) {
  if (is_control(widget)) {
    if (!is_unlabelled_control(widget)) return;
    set_label(widget, label);
    if (GTK_IS_DROP_DOWN(widget)) label_inner_buttons(widget, label);
    return;  // a control's own parts are its business
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    label_all(child, label);
  }
}

}  // namespace

void label_control(GtkWidget* widget, std::string_view label) {
  if (widget == nullptr) return;
  const std::string text(label);
  set_label(widget, text);
  if (GTK_IS_DROP_DOWN(widget)) label_inner_buttons(widget, text);
}

void label_controls_under(GtkWidget* top, std::string_view label) {
  if (top == nullptr) return;
  label_all(top, std::string(label));
}

void label_with_text_key(GtkWidget* widget, std::string_view key) {
  if (widget != nullptr) label_with_text_key(GTK_ACCESSIBLE(widget), key);
}

void label_with_text_key(GtkAccessible* accessible, std::string_view key) {
  if (accessible == nullptr) return;
  label_accessible(accessible, text_of_key(key));
  remember_key(accessible, kLabelKey, key);
}

void describe_with_text_key(GtkAccessible* accessible, std::string_view key) {
  if (accessible == nullptr) return;
  write_description(accessible, text_of_key(key));
  remember_key(accessible, kDescriptionKey, key);
}

void label_accessible(GtkAccessible* accessible, std::string_view label) {
  if (accessible == nullptr) return;
  // A label given in words replaces one written from a key, which a change of language would
  // otherwise bring back.
  g_object_set_data(G_OBJECT(accessible), kLabelKey, nullptr);
  write_label(accessible, std::string(label));
  note_given_label(accessible);
}

void relabel_in_current_language() {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    const auto window =
        qor_core::GRef<GtkWidget>::adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
    rewrite_keyed_under(window.get());
  }
}

void note_given_label(GtkAccessible* accessible) {
  if (accessible != nullptr) g_object_set_data(G_OBJECT(accessible), kLabelled, GINT_TO_POINTER(1));
}

bool has_given_label(GtkAccessible* accessible) {
  return accessible != nullptr && g_object_get_data(G_OBJECT(accessible), kLabelled) != nullptr;
}

bool unnamed_widgets_read_by_class() {
  return correction_needed(GtkCorrection::AccessibleClassNames);
}

GtkWidget* new_layout_fixed() {
  // The role is fixed at construction.
  return GTK_WIDGET(
      g_object_new(GTK_TYPE_FIXED, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr));
}

}  // namespace qor_toolkit_gtk
