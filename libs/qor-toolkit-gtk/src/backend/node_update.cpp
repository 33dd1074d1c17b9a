// Single-property updates of leaf widgets: each compares with what the widget shows first.
#include <cmath>
#include <cstring>

#include "backend/button_style.hpp"
#include "backend/label_text.hpp"
#include "backend/node_widgets.hpp"
#include "backend/picture_source.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_toolkit_gtk/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

// Smallest slider change worth writing: with 0.5 shown, 0.5004 is ignored and 0.502 is set.
constexpr double kSliderTolerance = 0.001;
// Finer than the slider's, as fractions run from 0 to 1: with 0.25 shown, 0.25005 is ignored and
// 0.2502 is set.
constexpr double kFractionTolerance = 0.0001;

// Merges several lambdas into one callable, so std::visit picks the one matching the update's
// type. An alternative that no lambda accepts fails to compile, which points to the places to
// extend when a variant grows.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void set_enabled(GtkWidget* widget, const qor_core::EnabledUpdate& u) {
  gtk_widget_set_sensitive(widget, u.enabled);
}

// Colour and style updates share set_label_style; each passes a placeholder, nullopt or KeepColor,
// for the part it does not carry.
void update_label(GtkLabel* label, const qor_core::LabelUpdate& update) {
  std::visit(Overloaded{
                 [&](const qor_core::TextUpdate& u) {
                   if (u.text != gtk_label_get_text(label))
                     gtk_label_set_text(label, u.text.c_str());
                 },
                 [&](const qor_core::LabelColorUpdate& u) {
                   set_label_style(label, std::nullopt, u.color);
                 },
                 [&](const qor_core::LabelStyleUpdate& u) {
                   set_label_style(label, u.style, qor_core::KeepColor{});
                 },
                 [&](const qor_core::LabelRunsUpdate& u) { set_label_text(label, u.text, u.runs); },
             },
             update);
}

// Nothing is compared here: the label is written each time, and content, checked state and style
// go straight to their helpers.
void update_button(GtkWidget* button, const qor_core::ButtonUpdate& update) {
  std::visit(Overloaded{
                 [&](const qor_core::TextUpdate& u) {
                   gtk_button_set_label(GTK_BUTTON(button), u.text.c_str());
                 },
                 [&](const qor_core::ButtonContentUpdate& u) {
                   set_button_content(button, u.label, u.icon, u.icon_only);
                 },
                 [&](const qor_core::EnabledUpdate& u) { set_enabled(button, u); },
                 [&](const qor_core::CheckedUpdate& u) { set_button_checked(button, u.checked); },
                 [&](const qor_core::ButtonStyle& u) { style_button(button, u); },
             },
             update);
}

void update_toggle(GtkWidget* toggle, const qor_core::ToggleUpdate& update) {
  std::visit(Overloaded{
                 [&](const qor_core::CheckedUpdate& u) {
                   // The gboolean is turned into a bool before comparing. Writing only on a
                   // difference avoids a needless notify::active, which handlers could take for a
                   // user's switch.
                   if ((gtk_switch_get_active(GTK_SWITCH(toggle)) != FALSE) != u.checked) {
                     gtk_switch_set_active(GTK_SWITCH(toggle), u.checked);
                   }
                 },
                 [&](const qor_core::EnabledUpdate& u) { set_enabled(toggle, u); },
             },
             update);
}

void update_slider(GtkWidget* scale, const qor_core::SliderUpdate& update) {
  std::visit(Overloaded{
                 [&](const qor_core::ValueUpdate& u) {
                   GtkRange* range = GTK_RANGE(scale);
                   // Compared with a tolerance because doubles that went through the widget may
                   // differ slightly; a write that changes the value emits value-changed.
                   if (std::fabs(gtk_range_get_value(range) - u.value) > kSliderTolerance) {
                     gtk_range_set_value(range, u.value);
                   }
                 },
                 [&](const qor_core::EnabledUpdate& u) { set_enabled(scale, u); },
             },
             update);
}

void update_text_field(GtkWidget* entry, const qor_core::TextFieldUpdate& update) {
  std::visit(Overloaded{
                 [&](const qor_core::FieldTextUpdate& u) {
                   // A skipped update leaves the field as it is, even if its text differs.
                   if (u.skip) return;
                   // Setting the text moves the cursor and emits changed, so equal text is left
                   // alone to keep the caret in place while someone types.
                   if (u.text != gtk_editable_get_text(GTK_EDITABLE(entry))) {
                     gtk_editable_set_text(GTK_EDITABLE(entry), u.text.c_str());
                   }
                 },
                 [&](const qor_core::PlaceholderUpdate& u) {
                   gtk_entry_set_placeholder_text(GTK_ENTRY(entry), u.text.c_str());
                 },
                 [&](const qor_core::EnabledUpdate& u) { set_enabled(entry, u); },
             },
             update);
}

// Serves two widgets: a bar takes values and a spinner takes the spinning state. An update meant
// for the other one is ignored. The type checks sit here because update_leaf_widget only asks for
// a GtkWidget.
void update_progress(GtkWidget* widget, const qor_core::ProgressUpdate& update) {
  std::visit(
      Overloaded{
          [&](const qor_core::ValueUpdate& u) {
            if (!GTK_IS_PROGRESS_BAR(widget)) return;
            GtkProgressBar* bar = GTK_PROGRESS_BAR(widget);
            if (std::fabs(gtk_progress_bar_get_fraction(bar) - u.value) > kFractionTolerance) {
              gtk_progress_bar_set_fraction(bar, u.value);
            }
          },
          [&](const qor_core::SpinningUpdate& u) {
            if (!GTK_IS_SPINNER(widget)) return;
            if (u.spinning) {
              gtk_spinner_start(GTK_SPINNER(widget));
            } else {
              gtk_spinner_stop(GTK_SPINNER(widget));
            }
          },
      },
      update);
}

// Runs `apply` when the update is of type U and the widget of the GType.
template <class U, class F>
bool when(qor::AnyRef update, GtkWidget* widget, GType type, F&& apply) {
  // Null when the update holds another type.
  const U* value = update.get_if<U>();
  if (value != nullptr && g_type_is_a(G_OBJECT_TYPE(widget), type)) apply(*value);
  // True even if nothing was applied: it tells the caller that the kind was recognised, not that
  // the widget changed.
  return true;
}

}  // namespace

// Picks the expected update type and widget type from the kind, and leaves the checks to when(). A
// slider update sent to "qor.label" therefore returns true and changes nothing, while an unlisted
// kind returns false.
bool update_leaf_widget(GtkWidget* w, std::string_view kind, qor::AnyRef update) {
  using namespace qor_core;
  if (kind == "qor.label") {
    return when<LabelUpdate>(update, w, GTK_TYPE_LABEL,
                             [&](const auto& u) { update_label(GTK_LABEL(w), u); });
  }
  if (kind == "qor.button") {
    // The type check accepts subclasses, so a GtkToggleButton passes as a button too.
    return when<ButtonUpdate>(update, w, GTK_TYPE_BUTTON,
                              [&](const auto& u) { update_button(w, u); });
  }
  if (kind == "qor.toggle") {
    return when<ToggleUpdate>(update, w, GTK_TYPE_SWITCH,
                              [&](const auto& u) { update_toggle(w, u); });
  }
  if (kind == "qor.slider") {
    return when<SliderUpdate>(update, w, GTK_TYPE_SCALE,
                              [&](const auto& u) { update_slider(w, u); });
  }
  if (kind == "qor.text_field") {
    return when<TextFieldUpdate>(update, w, GTK_TYPE_ENTRY,
                                 [&](const auto& u) { update_text_field(w, u); });
  }
  if (kind == "qor.progress") {
    return when<ProgressUpdate>(update, w, GTK_TYPE_WIDGET,
                                [&](const auto& u) { update_progress(w, u); });
  }
  if (kind == "qor.image") {
    return when<ImageUpdate>(update, w, GTK_TYPE_PICTURE, [&](const auto& u) {
      // Only a source update has an effect; other image updates are accepted and dropped.
      if (const auto* source = std::get_if<ImageSourceUpdate>(&u)) {
        set_picture_source(GTK_PICTURE(w), source->source);
      }
    });
  }
  if (kind == "qor.container") {
    // Containers may be any widget, and only the background comes from the update; the last two
    // arguments are fixed.
    return when<ContainerUpdate>(update, w, GTK_TYPE_WIDGET,
                                 [&](const auto& u) { apply_css(w, u.background, false, 0); });
  }
  // Reached only for a kind not listed above, which leaves the update to the caller.
  return false;
}

}  // namespace qor_toolkit_gtk
