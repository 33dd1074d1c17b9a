/*
 * Reads a native widget's state into an inspection record, and writes an accessibility record onto
 * a widget. Reading takes sensitivity, visibility and bounds first, then runs a chain of type
 * checks in which the first match decides whether text, checked state or number is filled. Writing
 * gathers the texts and a heading's level into one list, sends them in a single call, and then
 * sets the selected and hidden states. The role depends on timing: it is applied only while the
 * widget is outside a window.
 */
#include "readout/widget_readout.hpp"

#include <string>
#include <vector>

#include "compat/toolbar_view.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "widgets/text_area_sizing.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {
namespace {

// In a mapped window GTK's own answer counts. Before that the parents are walked, so a widget on a
// hidden page already reads false, while one that nothing hides reads as empty, not as true.
std::optional<bool> visibility(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  if (root != nullptr && gtk_widget_get_mapped(GTK_WIDGET(root))) {
    return gtk_widget_is_drawable(widget) != FALSE;
  }
  for (GtkWidget* w = widget; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (!gtk_widget_get_visible(w) || !gtk_widget_get_child_visible(w)) return false;
  }
  return std::nullopt;  // shown, but its window is not mapped
}

// Measured from the content's corner, so a widget 10 below the top of the content reads y 10
// whatever the height of a bar above it. The search starts at the parent, so a toolbar view is
// itself measured against an outer one, if any.
std::optional<qor_core::Rect> content_bounds(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return std::nullopt;
  GtkWidget* view = gtk_widget_get_parent(widget);
  while (view != nullptr && !is_toolbar_view(view)) view = gtk_widget_get_parent(view);
  if (view == nullptr) return std::nullopt;
  GtkWidget* content = toolbar_view_get_content(view);
  if (content == nullptr) return std::nullopt;
  graphene_rect_t bounds;
  // Fails when the two widgets share no ancestor; the bounds then stay empty instead of reading as
  // a zero rectangle.
  if (!gtk_widget_compute_bounds(widget, content, &bounds)) return std::nullopt;
  return qor_core::Rect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

// The button's label: its child when that is a label, else the first label in a box child.
std::optional<std::string> button_text(GtkWidget* button) {
  GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button));
  if (child == nullptr) return std::nullopt;
  if (GTK_IS_LABEL(child)) return std::string(gtk_label_get_text(GTK_LABEL(child)));
  if (!GTK_IS_BOX(child)) return std::nullopt;
  // Direct children only: in a box of icon, label, label the first label is taken, and one nested
  // in a further box is not found.
  for (GtkWidget* c = gtk_widget_get_first_child(child); c != nullptr;
       c = gtk_widget_get_next_sibling(c)) {
    if (GTK_IS_LABEL(c)) return std::string(gtk_label_get_text(GTK_LABEL(c)));
  }
  return std::nullopt;
}

std::string text_view_text(GtkWidget* view) {
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  // GTK hands back a new string the caller must free, hence the owner. FALSE leaves out text that
  // tags make invisible.
  qor_core::GOwned<gchar> text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
  return text ? std::string(text.get()) : std::string();
}

void read_control(GtkWidget* widget, qor_core::NativeInspection& out) {
  // Registered text areas and pickers are settled before the GTK types, so a widget of either
  // group never reaches the chain below, even if it is also a button.
  if (std::optional<TextAreaRecord> area = text_area_registry().lookup(widget)) {
    if (area->view) out.text = text_view_text(area->view.get());
    return;
  }
  const NativeState picker = describe_native_state(widget);
  if (picker.kind != NativeState::Kind::NotPicker) {
    // A picker with nothing selected leaves the text empty, and its button text is not read in its
    // place.
    if (picker.kind == NativeState::Kind::Selected) out.text = picker.text;
    return;
  }
  if (GTK_IS_LABEL(widget)) {
    out.text = gtk_label_get_text(GTK_LABEL(widget));
  } else if (GTK_IS_BUTTON(widget)) {
    out.text = button_text(widget);
    // A toggle button is also a button, so it is told apart inside this branch. A plain button has
    // no active property, and its checked state is read from the state flags.
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
      out.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)) != FALSE;
    } else {
      out.checked = (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_CHECKED) != 0;
    }
  } else if (GTK_IS_SWITCH(widget)) {
    out.checked = gtk_switch_get_active(GTK_SWITCH(widget)) != FALSE;
  } else if (GTK_IS_CHECK_BUTTON(widget)) {
    out.checked = gtk_check_button_get_active(GTK_CHECK_BUTTON(widget)) != FALSE;
  } else if (GTK_IS_SCALE(widget)) {
    out.number = gtk_range_get_value(GTK_RANGE(widget));
  } else if (GTK_IS_PROGRESS_BAR(widget)) {
    out.number = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(widget));
  } else if (GTK_IS_ENTRY(widget)) {
    // A secure entry shows no text.
    if (gtk_entry_get_visibility(GTK_ENTRY(widget))) {
      out.text = gtk_editable_get_text(GTK_EDITABLE(widget));
    }
  }
}

// Callers keep None out beforehand, as it has no case here and would come back as a switch.
GtkAccessibleRole role_for(qor_core::AccessibilityRole role) {
  switch (role) {
    case qor_core::AccessibilityRole::Button:
      return GTK_ACCESSIBLE_ROLE_BUTTON;
    case qor_core::AccessibilityRole::Slider:
      return GTK_ACCESSIBLE_ROLE_SLIDER;
    case qor_core::AccessibilityRole::TextInput:
      return GTK_ACCESSIBLE_ROLE_TEXT_BOX;
    case qor_core::AccessibilityRole::Heading:
      return GTK_ACCESSIBLE_ROLE_HEADING;
    case qor_core::AccessibilityRole::Image:
      return GTK_ACCESSIBLE_ROLE_IMG;
    case qor_core::AccessibilityRole::Meter:
      return GTK_ACCESSIBLE_ROLE_METER;
    case qor_core::AccessibilityRole::Group:
      return GTK_ACCESSIBLE_ROLE_GROUP;
    case qor_core::AccessibilityRole::Tree:
      return GTK_ACCESSIBLE_ROLE_TREE;
    case qor_core::AccessibilityRole::TreeItem:
      return GTK_ACCESSIBLE_ROLE_TREE_ITEM;
    case qor_core::AccessibilityRole::Tab:
      return GTK_ACCESSIBLE_ROLE_TAB;
    case qor_core::AccessibilityRole::TabList:
      return GTK_ACCESSIBLE_ROLE_TAB_LIST;
    default:
      return GTK_ACCESSIBLE_ROLE_SWITCH;  // 2, and anything above 12
  }
}

// A property and its value, released with the list.
struct PropertyValue {
  GtkAccessibleProperty property;
  // g_value_init accepts only a zeroed value, so each entry starts as one.
  GValue value = G_VALUE_INIT;
};

}  // namespace

qor_core::NativeInspection inspect_native_widget(GtkWidget* widget) {
  qor_core::NativeInspection out;
  if (widget == nullptr) return out;
  out.enabled = gtk_widget_is_sensitive(widget) != FALSE;
  out.visible = visibility(widget);
  out.bounds = content_bounds(widget);
  read_control(widget, out);
  return out;
}

void apply_widget_accessibility(GtkWidget* widget, const qor_core::AccessibilityInfo& info) {
  if (widget == nullptr) return;
  if (info.identifier) gtk_widget_set_name(widget, info.identifier->c_str());
  std::vector<PropertyValue> properties;
  // An absent text adds no entry, so what the widget already carries for that property stays. An
  // empty string is present and is sent.
  const auto add_text = [&](GtkAccessibleProperty property,
                            const std::optional<std::string>& text) {
    if (!text) return;
    // The reference holds only until the next entry is added, as the vector may move its items, so
    // it is filled at once.
    PropertyValue& entry = properties.emplace_back(PropertyValue{property});
    g_value_init(&entry.value, G_TYPE_STRING);
    g_value_set_string(&entry.value, text->c_str());
  };
  add_text(GTK_ACCESSIBLE_PROPERTY_LABEL, info.label);
  add_text(GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, info.description);
  add_text(GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, info.value_text);
  if (info.role != qor_core::AccessibilityRole::None) {
    const GtkAccessibleRole role = role_for(info.role);
    // GTK fixes the role once the widget's accessible context exists, which joining a window
    // creates.
    if (gtk_widget_get_root(widget) == nullptr &&
        gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) != role) {
      g_object_set(widget, "accessible-role", role, nullptr);
    }
    if (role == GTK_ACCESSIBLE_ROLE_HEADING) {
      PropertyValue& entry = properties.emplace_back(PropertyValue{GTK_ACCESSIBLE_PROPERTY_LEVEL});
      g_value_init(&entry.value, G_TYPE_INT);
      // A heading needs a level of at least 1: 0 is sent as 1, while 3 stays 3.
      g_value_set_int(&entry.value, info.heading_level == 0 ? 1 : info.heading_level);
    }
  }
  if (!properties.empty()) {
    // GTK takes names and values as two parallel arrays: a labelled heading gives two of each,
    // label first and level second.
    std::vector<GtkAccessibleProperty> names;
    std::vector<GValue> values(properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i) {
      names.push_back(properties[i].property);
      values[i] = properties[i].value;  // shallow: released once, below
    }
    gtk_accessible_update_property_value(GTK_ACCESSIBLE(widget), static_cast<int>(names.size()),
                                         names.data(), values.data());
    // Only after the call, as the copies in values share these strings.
    for (PropertyValue& entry : properties) g_value_unset(&entry.value);
  }
  // A drop-down is reached through its inner button, which must carry the name too.
  if (info.label && GTK_IS_DROP_DOWN(widget)) label_control(widget, *info.label);
  // Unset leaves the state alone, whereas not selected is written as FALSE, which tells a reader
  // the item could be selected.
  if (info.selected != qor_core::SelectedState::Unset) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_SELECTED,
                                info.selected == qor_core::SelectedState::Selected ? TRUE : FALSE,
                                -1);
  }
  // Hidden comes first: a record that is both hidden and labelled does not get the given-label
  // mark.
  if (info.hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  } else if (info.label || info.description) {
    // A picture left out as decoration comes back once the program describes it.
    if (GTK_IS_PICTURE(widget)) {
      gtk_accessible_reset_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN);
    }
    note_given_label(GTK_ACCESSIBLE(widget));
  }
}

}  // namespace qor_toolkit_gtk
