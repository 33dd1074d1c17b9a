// Pickers and text areas: built once from their props, then changed only where they differ.
#include "widgets/input_widgets.hpp"

#include <pango/pango.h>

#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backend/registry_accessors.hpp"
#include "corrections/drop_down_focus.hpp"
#include "corrections/drop_down_names.hpp"
#include "input/deferred_tasks.hpp"
#include "qor_contract/placeholder.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/update_records.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "toolbar/toolbar_widgets.hpp"
#include "widgets/text_area_sizing.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// Drop-down option lists posted and not applied yet; a selection arriving meanwhile waits too.
thread_local constinit std::uint64_t t_pending_options = 0;

GRef<GtkWidget> adopt(GtkWidget* widget) { return GRef<GtkWidget>::retain(widget); }

GtkWidget* build_drop_down(const qor_core::PickerProps& props, PickerRecord& record) {
  // The array only borrows the characters of the option strings. GTK copies them into its list and
  // finds the end by the null entry, hence the one extra slot.
  std::vector<const char*> strings;
  strings.reserve(props.options.size() + 1);
  for (const std::string& option : props.options) strings.push_back(option.c_str());
  strings.push_back(nullptr);
  GtkWidget* drop_down =
      gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(strings.data())), nullptr);
  // The index is capped before it is narrowed to 32 bits: without the cap 4294967296 would wrap to
  // 0 and choose the first option, with it the drop-down shows no choice. It is set before the
  // handler below is connected, so the initial selection is not reported to the node.
  gtk_drop_down_set_selected(
      GTK_DROP_DOWN(drop_down),
      static_cast<guint>(std::min<std::uint64_t>(props.selected, GTK_INVALID_LIST_POSITION)));
  qor_core::connect(drop_down, "notify::selected",
                    [node = record.node, syncing = record.syncing](GtkDropDown* self, GParamSpec*) {
                      // Changes made while the sync flag is up come from the props, and an invalid
                      // position means no option is chosen; neither is a choice to report.
                      const guint selected = gtk_drop_down_get_selected(self);
                      if (*syncing || selected == GTK_INVALID_LIST_POSITION) return;
                      emit_event(node, TreeEvent::Selected{selected});
                    });
  // This field is what has_drop_down tests later, and so what sends option updates through the
  // idle queue.
  record.drop_down = GRef<GtkDropDown>::retain(GTK_DROP_DOWN(drop_down));
  name_drop_down_parts(drop_down);
  keep_shown_option_out_of_focus(drop_down);
  focus_chosen_option_on_open(drop_down);
  return drop_down;
}

GtkWidget* build_option_buttons(const qor_core::PickerProps& props, PickerRecord& record) {
  const bool toggles = props.style == qor_core::PickerStyle::LinkedToggles;
  GtkWidget* box = toggles ? gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)
                           : gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  if (toggles) gtk_widget_add_css_class(box, "linked");
  gtk_widget_set_halign(box, GTK_ALIGN_START);
  record.toggle_style = toggles;
  // The style decides which of the record's two lists is filled; the other stays empty. Buttons
  // are stored in option order, so a position in the list is the option's index.
  std::vector<GRef<GtkWidget>>& buttons = toggles ? record.toggle_buttons : record.check_buttons;
  for (std::size_t j = 0; j < props.options.size(); ++j) {
    const char* label = props.options[j].c_str();
    GtkWidget* button = nullptr;
    if (toggles) {
      button = gtk_toggle_button_new_with_label(label);
      // The first button leads the group and each later one joins it, which keeps at most one
      // active. Grouped check buttons are drawn as radio buttons.
      if (!buttons.empty()) {
        gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button),
                                    GTK_TOGGLE_BUTTON(buttons.front().get()));
      }
    } else {
      button = gtk_check_button_new_with_label(label);
      if (!buttons.empty()) {
        gtk_check_button_set_group(GTK_CHECK_BUTTON(button),
                                   GTK_CHECK_BUTTON(buttons.front().get()));
      }
    }
    connect_picker_option(button, record.node, j, record.syncing);
    gtk_box_append(GTK_BOX(box), button);
    buttons.push_back(GRef<GtkWidget>::retain(button));
  }
  // An index past the last option leaves every button inactive.
  if (props.selected < buttons.size()) {
    // The option handlers are connected by now, so the flag is raised around the activation to
    // mark it as coming from the props and not from the user.
    SyncFlagScope scope(record.syncing);
    GtkWidget* chosen = buttons[props.selected].get();
    if (toggles) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chosen), TRUE);
    } else {
      gtk_check_button_set_active(GTK_CHECK_BUTTON(chosen), TRUE);
    }
  }
  return box;
}

// False for a widget that is not in the registry as well as for a picker made of buttons.
bool has_drop_down(GtkWidget* picker) {
  const auto record = picker_registry().lookup(picker);
  return record && record->drop_down;
}

double line_height_of(GtkWidget* view) {
  // Lays out one short line in the view's own font; the height is in whole pixels and leaves out
  // the view's margins.
  const auto layout = GRef<PangoLayout>::adopt(gtk_widget_create_pango_layout(view, "Ag"));
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), nullptr, &height);
  return height;
}

// Enter without Shift submits; everything else reaches the view.
void add_submit_on_enter(GtkWidget* view, std::uint64_t node) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the controller sees the key before the text view does; later, the view
  // would already have put in a line break.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [node](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
        const bool enter = keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter;
        // Only Shift is looked at, so Enter with Control or Alt submits too.
        if (!enter || (state & GDK_SHIFT_MASK) != 0) return FALSE;
        emit_event(node, TreeEvent::Submitted{});
        return TRUE;
      });
  gtk_widget_add_controller(view, keys);
}

}  // namespace

GRef<GtkWidget> build_picker(qor::AnyRef props, std::uint64_t node) {
  const auto* p = props.get_if<qor_core::PickerProps>();
  if (p == nullptr) return qor_contract::build_placeholder("qor.picker");
  PickerRecord record;
  // The builders copy the node into their signal handlers, so it must be in the record before
  // either of them runs. They fill in the rest of the record, which is then moved into the
  // registry.
  record.node = node;
  GtkWidget* picker = p->style == qor_core::PickerStyle::DropDown
                          ? build_drop_down(*p, record)
                          : build_option_buttons(*p, record);
  gtk_widget_set_sensitive(picker, p->enabled);
  GRef<GtkWidget> owned = adopt(picker);
  (void)register_picker(picker, std::move(record));
  return owned;
}

std::uint64_t pending_picker_updates() { return t_pending_options; }

void picker_update(GtkWidget* picker, const std::vector<std::string>& options) {
  (void)sync_choice_group(picker, options);
}

void sync_input_state(GtkWidget* picker, const qor_core::PickerUpdate& update) {
  using U = qor_core::PickerUpdate;
  if (const auto* enabled = std::get_if<U::Enabled>(&update.change)) {
    gtk_widget_set_sensitive(picker, enabled->enabled);
  } else if (const auto* options = std::get_if<U::Options>(&update.change)) {
    // Pickers made of buttons, and widgets that are not registered, take the options at once and
    // never touch the counter.
    if (!has_drop_down(picker)) {
      picker_update(picker, options->options);
      return;
    }
    // A drop-down takes new options at an idle moment, and a selection arriving meanwhile
    // follows them. The counter falls when the task runs, also when the picker is gone by then.
    ++t_pending_options;
    // The task may outlive both the update and the picker, so it carries its own copy of the
    // labels and only a weak reference to the widget.
    post_idle_task([weak = qor_core::GWeak<GtkWidget>(picker), labels = options->options] {
      --t_pending_options;
      if (GRef<GtkWidget> alive = weak.lock()) picker_update(alive.get(), labels);
    });
  } else if (const auto* selected = std::get_if<U::Selected>(&update.change)) {
    // Applied at once, the index would refer to the old list: with two options shown and three
    // waiting, index 2 would have no row yet. The counter covers the whole thread, so options
    // waiting for another drop-down also postpone this selection; it then runs at the next idle
    // turn, in posting order.
    if (t_pending_options != 0 && has_drop_down(picker)) {
      post_idle_task([weak = qor_core::GWeak<GtkWidget>(picker), index = selected->index] {
        if (GRef<GtkWidget> alive = weak.lock()) (void)sync_toggle_active(alive.get(), index);
      });
      return;
    }
    (void)sync_toggle_active(picker, selected->index);
  }
}

GRef<GtkWidget> build_text_area(qor::AnyRef props, std::uint64_t node) {
  const auto* p = props.get_if<qor_core::TextAreaProps>();
  if (p == nullptr) return qor_contract::build_placeholder("qor.text_area");
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), p->editable);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 4);
  gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), 4);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 6);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 6);
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  // Set before the "changed" handler is connected, so the initial text is not sent to the node.
  // The size is passed along, so the text need not end at a null byte.
  if (!p->text.empty()) {
    gtk_text_buffer_set_text(buffer, p->text.data(), static_cast<int>(p->text.size()));
  }
  if (p->submit_on_enter) add_submit_on_enter(view, node);

  GtkWidget* scrolled = gtk_scrolled_window_new();
  // No horizontal scrolling, because the text wraps to the width it is given; a vertical bar
  // appears once the lines no longer fit.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_hexpand(scrolled, TRUE);
  gtk_widget_set_vexpand(scrolled, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), scrolled);
  GtkWidget* placeholder = gtk_label_new(p->placeholder.c_str());
  gtk_widget_add_css_class(placeholder, "dim-label");
  gtk_widget_set_halign(placeholder, GTK_ALIGN_START);
  gtk_widget_set_valign(placeholder, GTK_ALIGN_START);
  // These margins repeat the view's left and top margins (6 and 4), so the placeholder starts
  // where the first typed character will. Change both together.
  gtk_widget_set_margin_start(placeholder, 6);
  gtk_widget_set_margin_top(placeholder, 4);
  // The label lies on top of the view; without this it would catch clicks meant to place the
  // cursor in the text.
  gtk_widget_set_can_target(placeholder, FALSE);
  gtk_widget_set_visible(placeholder, p->text.empty());
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), placeholder);

  TextAreaRecord record;
  // The record holds the inner view, while the registry entry is made under the overlay, the
  // widget callers get back.
  record.view = GRef<GtkWidget>::retain(view);
  record.line_height = line_height_of(view);
  record.min_lines = p->min_lines;
  record.max_lines = p->max_lines;
  // The placeholder follows every change, the node hears only the user's.
  qor_core::connect(buffer, "changed",
                    [node, syncing = record.syncing,
                     label = qor_core::GWeak<GtkWidget>(placeholder)](GtkTextBuffer* changed) {
                      std::string text = text_view_text(changed);
                      if (GRef<GtkWidget> shown = label.lock()) {
                        gtk_widget_set_visible(GTK_WIDGET(shown.get()), text.empty());
                      }
                      // Tested only after the placeholder is updated, so text set by the program
                      // still shows or hides it. The text is moved into the event last, once
                      // nothing here reads it any more.
                      if (*syncing) return;
                      emit_event(node, TreeEvent::TextChanged{std::move(text)});
                    });
  GRef<GtkWidget> owned = adopt(overlay);
  (void)register_text_area(overlay, std::move(record));
  return owned;
}

}  // namespace qor_toolkit_gtk
