// Single-property updates of leaf widgets: each compares with what the widget shows first.
#include <cmath>
#include <cstring>

#include "images/picture_source.hpp"
#include "qor/overloaded.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/update_records.hpp"
#include "text/label_text.hpp"
#include "widgets/button_style.hpp"
#include "widgets/input_widgets.hpp"
#include "widgets/node_widgets.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr double kSliderTolerance = 0.001;
constexpr double kFractionTolerance = 0.0001;

using qor::Overloaded;

void update_label(GtkLabel* label, const qor_core::LabelUpdate& update) {
  using U = qor_core::LabelUpdate;
  std::visit(Overloaded{
                 [&](const U::Text& u) {
                   if (u.text != gtk_label_get_text(label))
                     gtk_label_set_text(label, u.text.c_str());
                 },
                 [&](const U::Color& u) { set_label_style(label, std::nullopt, u.color); },
                 [&](const U::Style& u) { set_label_style(label, u.style, qor_core::KeepColor{}); },
                 [&](const U::TextAndRuns& u) { set_label_text(label, u.text, u.runs); },
             },
             update.change);
}

void update_button(GtkWidget* button, const qor_core::ButtonUpdate& update) {
  using U = qor_core::ButtonUpdate;
  std::visit(
      Overloaded{
          [&](const U::Title& u) { gtk_button_set_label(GTK_BUTTON(button), u.text.c_str()); },
          [&](const U::Content& u) { set_button_content(button, u.text, u.icon, u.icon_only); },
          [&](const U::Enabled& u) { gtk_widget_set_sensitive(button, u.enabled); },
          [&](const U::On& u) { set_button_checked(button, u.on); },
          [&](const U::Style& u) { style_button(button, u.style); },
      },
      update.change);
}

void update_toggle(GtkWidget* toggle, const qor_core::ToggleUpdate& update) {
  using U = qor_core::ToggleUpdate;
  std::visit(Overloaded{
                 [&](const U::On& u) {
                   if ((gtk_switch_get_active(GTK_SWITCH(toggle)) != FALSE) != u.on) {
                     gtk_switch_set_active(GTK_SWITCH(toggle), u.on);
                   }
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(toggle, u.enabled); },
             },
             update.change);
}

void update_slider(GtkWidget* scale, const qor_core::SliderUpdate& update) {
  using U = qor_core::SliderUpdate;
  std::visit(Overloaded{
                 [&](const U::Value& u) {
                   GtkRange* range = GTK_RANGE(scale);
                   if (std::fabs(gtk_range_get_value(range) - u.value) > kSliderTolerance) {
                     gtk_range_set_value(range, u.value);
                   }
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(scale, u.enabled); },
             },
             update.change);
}

void update_text_field(GtkWidget* entry, const qor_core::TextFieldUpdate& update) {
  using U = qor_core::TextFieldUpdate;
  std::visit(Overloaded{
                 [&](const U::Text& u) {
                   if (u.skip) return;
                   if (u.text != gtk_editable_get_text(GTK_EDITABLE(entry))) {
                     gtk_editable_set_text(GTK_EDITABLE(entry), u.text.c_str());
                   }
                 },
                 [&](const U::Placeholder& u) {
                   gtk_entry_set_placeholder_text(GTK_ENTRY(entry), u.placeholder.c_str());
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(entry, u.enabled); },
             },
             update.change);
}

// The native class follows the fraction's presence at creation: a bar takes fractions, a
// spinner turns or stops; becoming indeterminate later leaves the widget as it is.
void update_progress(GtkWidget* widget, const qor_core::ProgressUpdate& update) {
  using U = qor_core::ProgressUpdate;
  std::visit(
      Overloaded{
          [&](const U::Indeterminate&) {},
          [&](const U::Fraction& u) {
            if (!GTK_IS_PROGRESS_BAR(widget)) return;
            GtkProgressBar* bar = GTK_PROGRESS_BAR(widget);
            if (std::fabs(gtk_progress_bar_get_fraction(bar) - u.fraction) > kFractionTolerance) {
              gtk_progress_bar_set_fraction(bar, u.fraction);
            }
          },
          [&](const U::Spinning& u) {
            if (!GTK_IS_SPINNER(widget)) return;
            if (u.spinning) {
              gtk_spinner_start(GTK_SPINNER(widget));
            } else {
              gtk_spinner_stop(GTK_SPINNER(widget));
            }
          },
      },
      update.change);
}

// Runs `apply` when the update is of type U and the widget of the GType.
template <class U, class F>
bool when(qor::AnyRef update, GtkWidget* widget, GType type, F&& apply) {
  const U* value = update.get_if<U>();
  if (value != nullptr && g_type_is_a(G_OBJECT_TYPE(widget), type)) apply(*value);
  return true;
}

}  // namespace

bool update_leaf_widget(GtkWidget* w, std::string_view kind, qor::AnyRef update) {
  using namespace qor_core;
  if (kind == "qor.label") {
    return when<LabelUpdate>(update, w, GTK_TYPE_LABEL,
                             [&](const auto& u) { update_label(GTK_LABEL(w), u); });
  }
  if (kind == "qor.button") {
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
    return when<ImageUpdate>(update, w, GTK_TYPE_PICTURE,
                             [&](const auto& u) { update_picture(GTK_PICTURE(w), u); });
  }
  if (kind == "qor.picker") {
    sync_input_state(w, update);
    return true;
  }
  if (kind == "qor.text_area") {
    text_area_update(w, update);
    return true;
  }
  if (kind == "qor.container") {
    return when<ContainerUpdate>(update, w, GTK_TYPE_WIDGET,
                                 [&](const auto& u) { apply_css(w, u.background, false, 0); });
  }
  return false;
}

}  // namespace qor_toolkit_gtk
