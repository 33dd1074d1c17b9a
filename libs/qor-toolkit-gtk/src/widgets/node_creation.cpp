// Leaf node widgets with their initial state and signals.
#include <adwaita.h>

#include <algorithm>
#include <cmath>

#include "corrections/focus_scrolling.hpp"
#include "corrections/gtk_corrections.hpp"
#include "images/picture_source.hpp"
#include "input/key_names.hpp"
#include "input/signal_events.hpp"
#include "lists/list_views.hpp"
#include "menus/text_field_menu.hpp"
#include "qor_contract/key_input.hpp"
#include "qor_contract/placeholder.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "text/label_text.hpp"
#include "vector/canvas_drawing.hpp"
#include "widgets/button_style.hpp"
#include "widgets/input_widgets.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/node_widgets.hpp"
#include "widgets/spinner.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// The smallest step a slider gets, so that slider_step never returns zero, a negative number or
// NaN.
constexpr double kMinimumStep = 1e-9;
// The viewport is named as well, since GTK puts one between the scrolled window and a child that
// cannot scroll by itself, and it may paint a background of its own.
constexpr std::string_view kScrollCss =
    "scrolledwindow.qor-scroll, scrolledwindow.qor-scroll > viewport { background: none; }";

// Takes over the floating reference of a new widget.
GRef<GObject> adopt_object(GtkWidget* widget) {
  // Sinking turns the floating reference into an ordinary one, and adopt wraps it without adding
  // another, so the result is the only owner.
  return GRef<GObject>::adopt(G_OBJECT(g_object_ref_sink(widget)));
}

GtkWidget* build_container(const qor_core::ContainerProps* props) {
  GtkWidget* fixed = new_layout_fixed();
  // Foreign props still give a usable, unstyled container, where a label or button would give no
  // widget.
  if (props == nullptr) return fixed;
  switch (props->surface_style) {
    // A card takes its whole look from the theme's class; the radius, clip and background colour
    // of the props are not applied.
    case qor_core::SurfaceStyle::Card:
      gtk_widget_add_css_class(fixed, "card");
      break;
    case qor_core::SurfaceStyle::Background:
      gtk_widget_add_css_class(fixed, "background");
      if (props->corner_radius > 0 || props->clip) {
        // No colour is passed, so the one from the "background" class stays in force and only the
        // shape is changed.
        apply_css(fixed, std::nullopt, props->clip, props->corner_radius);
      }
      break;
    default:
      if (props->corner_radius > 0 || props->background || props->clip) {
        apply_css(fixed, props->background, props->clip, props->corner_radius);
      }
      break;
  }
  return fixed;
}

GtkWidget* build_label(const qor_core::LabelProps& props, std::uint64_t node) {
  // A label with runs starts empty, as set_label_text below fills it once the style is set.
  GtkWidget* label = gtk_label_new(props.runs.empty() ? props.text.c_str() : nullptr);
  // The value indexes the three-entry table below, so anything past Trailing is held to it.
  const std::uint8_t align = std::min(static_cast<std::uint8_t>(props.alignment),
                                      static_cast<std::uint8_t>(qor_core::TextAlignment::Trailing));
  constexpr GtkJustification kJustify[] = {GTK_JUSTIFY_LEFT, GTK_JUSTIFY_CENTER, GTK_JUSTIFY_RIGHT};
  // Maps 0, 1 and 2 to 0.0, 0.5 and 1.0. This places the text block within the label, while the
  // justification lines up the lines with each other.
  gtk_label_set_xalign(GTK_LABEL(label), static_cast<float>(align) / 2.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_justify(GTK_LABEL(label), kJustify[align]);
  gtk_label_set_wrap(GTK_LABEL(label), props.wrap);
  // Only a label that does not wrap is cut with an ellipsis; a wrapping one grows in height.
  if (!props.wrap) gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  // Lines break between words only: a word cut in two ("Welcom-e") reads as a typo.
  gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD);
  if (props.dim) gtk_widget_add_css_class(label, "dim-label");
  // Style before text, so styled text is rendered once with its final style.
  set_label_style(GTK_LABEL(label), props.text_style, props.color);
  set_label_text(GTK_LABEL(label), props.text, props.runs);
  qor_core::connect(GTK_LABEL(label), "activate-link", gboolean{TRUE},
                    [node](GtkLabel*, const char* uri) -> gboolean {
                      emit_event(node, TreeEvent::LinkActivated{uri != nullptr ? uri : ""});
                      // TRUE marks the link as handled, which keeps GTK from opening it by itself;
                      // what happens is left to the node.
                      return TRUE;
                    });
  return label;
}

GtkWidget* build_button(const qor_core::ButtonProps& props, std::uint64_t node) {
  GtkWidget* button = gtk_button_new_with_label(props.title.c_str());
  // Styling comes before the icon: no content is recorded for this button yet, so style_button
  // redraws nothing and the icon is built once, with the style classes in place.
  style_button(button, props.style);
  if (props.icon) set_button_content(button, props.title, props.icon, props.icon_only);
  gtk_widget_set_sensitive(button, props.enabled);
  // The checked state, like the title and the style, is set before any event handler is connected.
  set_button_checked(button, props.active);
  connect_button_events(GTK_BUTTON(button), node);
  connect_focus_events(button, node);
  return button;
}

GtkWidget* build_slider(const qor_core::SliderProps& props, std::uint64_t node) {
  GtkWidget* scale =
      gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, props.minimum, props.maximum,
                               slider_step(props.minimum, props.maximum, props.step));
  // Set before the scale's events are connected, so the starting value is not taken for a user's
  // change. GTK holds it within the range.
  gtk_range_set_value(GTK_RANGE(scale), props.value);
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  connect_scale_events(GTK_SCALE(scale), node);
  connect_focus_events(scale, node);
  return scale;
}

void install_scroll_css_once() {
  // The flag lives in the per-thread records, so the sheet is added for the first scroll area
  // built and skipped for the later ones.
  if (leaf_records().scroll_css_installed) return;
  leaf_records().scroll_css_installed = true;
  add_display_css(kScrollCss);
}

GtkWidget* build_scroll(const qor_core::ScrollProps* props) {
  GtkWidget* scrolled = gtk_scrolled_window_new();
  // Foreign props give a vertical scroll area. Only the chosen axis scrolls; the policy of the
  // other is never to scroll.
  const bool horizontal = props != nullptr && props->axis == qor_core::Orientation::Horizontal;
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled),
                                 horizontal ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                 horizontal ? GTK_POLICY_NEVER : GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), new_layout_fixed());
  if (correction_needed(GtkCorrection::ViewportFocusScroll)) {
    scroll_to_focus_after_layout(GTK_SCROLLED_WINDOW(scrolled));
  }
  install_scroll_css_once();
  gtk_widget_add_css_class(scrolled, "qor-scroll");
  return scrolled;
}

// A bar for a fraction; otherwise the recorded spinner, which measures at its own size.
GRef<GObject> build_progress(const qor_core::ProgressProps& props) {
  if (props.fraction) {
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), *props.fraction);
    return adopt_object(bar);
  }
  return build_spinner({props.spinning, props.large});
}

GtkWidget* build_canvas(std::uint64_t node) {
  GtkWidget* area = gtk_drawing_area_new();
  install_canvas_draw_func(GTK_DRAWING_AREA(area));
  // A drawing area does not take the focus by default, and without it the key controller below
  // would receive no keys.
  gtk_widget_set_focusable(area, TRUE);
  connect_focus_events(area, node);
  GtkGesture* click = gtk_gesture_click_new();
  // A click has to move the focus explicitly, as a plain drawing area does not do so when pressed.
  qor_core::connect(click, "pressed", [](GtkGestureClick* gesture, int, double, double) {
    gtk_widget_grab_focus(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture)));
  });
  gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(click));
  GtkEventController* keys = gtk_event_controller_key_new();
  qor_core::connect(
      keys, "key-pressed", gboolean{FALSE},
      [node](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean {
        // The result tells GTK whether the key was used; after FALSE it travels on to the
        // ancestors.
        return canvas_key_pressed(node, keyval, state) ? TRUE : FALSE;
      });
  gtk_widget_add_controller(area, keys);
  return area;
}

}  // namespace

double slider_step(double minimum, double maximum, std::optional<double> step) {
  // Without a step the range is split into a thousand: 0 to 100 moves by 0.1.
  const double chosen = step.value_or((maximum - minimum) / 1000.0);
  // NaN is tested first because std::max would hand it back. A zero or negative step, or one
  // derived from an empty or reversed range, becomes the minimum.
  return std::isnan(chosen) ? kMinimumStep : std::max(chosen, kMinimumStep);
}

bool canvas_key_pressed(std::uint64_t node, guint keyval, GdkModifierType state) {
  // The same masked state serves both the key's name and the modifier byte, so the two agree in
  // the event.
  const auto masked = static_cast<GdkModifierType>(state & GDK_MODIFIER_MASK);
  std::optional<std::string> name = key_name_of_keyval(keyval, masked);
  // A canvas that listens to no keys lets them go on to its ancestors.
  if (!name || !qor_contract::is_key_input_node(qor_core::NodeId::from_bits(node))) return false;
  emit_event(node, TreeEvent::KeyPressed{std::move(*name), key_modifier_byte(masked)});
  return true;
}

// Returns nullopt for a kind not handled here, and for label, button, toggle, slider, text field,
// image and progress when the props are of another type. The remaining kinds have a fallback of
// their own.
std::optional<GRef<GObject>> build_leaf_widget(qor_core::NativeKind native_kind,
                                               std::string_view kind, qor::AnyRef props,
                                               std::uint64_t node) {
  using qor_core::NativeKind;
  GtkWidget* widget = nullptr;
  switch (native_kind) {
    case NativeKind::Container:
      widget = build_container(props.get_if<qor_core::ContainerProps>());
      break;
    case NativeKind::Label:
      if (const auto* p = props.get_if<qor_core::LabelProps>()) widget = build_label(*p, node);
      break;
    case NativeKind::Button:
      if (const auto* p = props.get_if<qor_core::ButtonProps>()) widget = build_button(*p, node);
      break;
    case NativeKind::Toggle:
      if (const auto* p = props.get_if<qor_core::ToggleProps>()) {
        widget = gtk_switch_new();
        // As with the other inputs, the state comes first and the signals after, so building the
        // switch reports nothing.
        gtk_switch_set_active(GTK_SWITCH(widget), p->on);
        gtk_widget_set_sensitive(widget, p->enabled);
        connect_switch_events(GTK_SWITCH(widget), node);
        connect_focus_events(widget, node);
      }
      break;
    case NativeKind::Slider:
      if (const auto* p = props.get_if<qor_core::SliderProps>()) widget = build_slider(*p, node);
      break;
    case NativeKind::TextField:
      if (const auto* p = props.get_if<qor_core::TextFieldProps>()) {
        widget = gtk_entry_new();
        // Filled in before the entry's events are connected, so the initial text does not reach
        // the node as typing.
        gtk_editable_set_text(GTK_EDITABLE(widget), p->text.c_str());
        if (!p->placeholder.empty()) {
          gtk_entry_set_placeholder_text(GTK_ENTRY(widget), p->placeholder.c_str());
        }
        gtk_widget_set_sensitive(widget, p->enabled);
        connect_entry_events(GTK_ENTRY(widget), node);
        connect_focus_events(widget, node);
        give_text_field_menu(widget);
      }
      break;
    case NativeKind::TextArea:
      // Text areas, pickers and progress widgets come back as owned references, so they return
      // directly and skip adopt_object at the end, which expects a new floating widget.
      return build_text_area(props, node);
    case NativeKind::Picker:
      return build_picker(props, node);
    case NativeKind::Divider:
      if (const auto* p = props.get_if<qor_core::DividerProps>()) {
        widget = gtk_separator_new(p->orientation == qor_core::Orientation::Vertical
                                       ? GTK_ORIENTATION_VERTICAL
                                       : GTK_ORIENTATION_HORIZONTAL);
      } else {
        // A divider with foreign props is reported but still drawn, as a horizontal line.
        qor_core::warn_missing_renderer(kind, "gtk");
        widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
      }
      break;
    case NativeKind::Scroll:
      widget = build_scroll(props.get_if<qor_core::ScrollProps>());
      break;
    case NativeKind::Image:
      if (const auto* p = props.get_if<qor_core::ImageProps>()) widget = build_picture(*p);
      break;
    case NativeKind::Progress:
      if (const auto* p = props.get_if<qor_core::ProgressProps>()) return build_progress(*p);
      break;
    case NativeKind::Canvas:
      widget = build_canvas(node);
      break;
    case NativeKind::ListItem:
      // Foreign props give a quiet placeholder.
      widget = build_list_item(props);
      if (widget == nullptr) widget = gtk_label_new(qor_contract::placeholder_text(kind).c_str());
      break;
    default:
      return std::nullopt;
  }
  // Still null when the props did not match the kind and the case has no fallback.
  if (widget == nullptr) return std::nullopt;
  return adopt_object(widget);
}

}  // namespace qor_toolkit_gtk
