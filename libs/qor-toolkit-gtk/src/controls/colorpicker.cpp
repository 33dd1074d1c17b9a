// The colour picker: a colour button reporting the picked colour as four channel texts.
#include <algorithm>
#include <cmath>

#include "controls/control_registries.hpp"
#include "controls/control_renderers_impl.hpp"
#include "controls/control_support.hpp"
#include "controls/control_values.hpp"
#include "qor_core/control_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

constexpr std::string_view kColorValue = "colorpicker:value";

// Channels outside 0..1 are held to it (NaN as 0): a double beyond float's range has no float.
float channel(double value) {
  // NaN is tested first because std::clamp would return it unchanged. Clamping happens in double,
  // before narrowing: 1.5 gives 1.0f and -0.2 gives 0.0f.
  return std::isnan(value) ? 0.0f : static_cast<float>(std::clamp(value, 0.0, 1.0));
}

GdkRGBA to_rgba(const qor_core::ControlColor& color) {
  return GdkRGBA{channel(color.red), channel(color.green), channel(color.blue),
                 channel(color.alpha)};
}

}  // namespace

GRef<GtkWidget> colorpicker_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node) {
  const auto& p = control_props_or_panic<qor_core::ColorProps>(props, "ColorProps");
  // One flag shared by the change handler and the stored record, so that colorpicker_update can
  // silence a handler it has no other link to.
  const SyncFlag syncing = std::make_shared<bool>(false);
  const auto button = GRef<GtkWidget>::retain(gtk_color_button_new());
  if (!p.title.empty()) gtk_color_button_set_title(GTK_COLOR_BUTTON(button.get()), p.title.c_str());
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(button.get()), p.with_alpha);
  {
    RaisedFlag raised(syncing);
    const GdkRGBA rgba = to_rgba(p.color);
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(button.get()), &rgba);
  }
  // Connected after the first colour is set, so building the control reports nothing.
  qor_core::connect(
      button.get(), "notify::rgba",
      [syncing, target = node.bits()](GtkColorButton* picker, GParamSpec*) {
        if (*syncing) return;
        // The notification carries no value, so the colour is read back from the button.
        GdkRGBA rgba;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(picker), &rgba);
        // The toolkit's single-precision channels, widened as they are.
        emit_event(target,
                   qor_core::TreeEvent::Named{
                       format_color(rgba.red, rgba.green, rgba.blue, rgba.alpha), kColorValue, 0});
      });
  // Keyed by the returned button, the widget colorpicker_update looks up. The record keeps its own
  // reference to the button and a share of the flag.
  colorpicker_registry_tls().insert(button.get(), ColorPickerRecord{button, syncing});
  return button;
}

// Does nothing for an update of another type, a widget that is no colour button, or a button
// without a record, as after unmount.
void colorpicker_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update) {
  const auto* change = update.get_if<qor_core::ColorUpdate>();
  if (change == nullptr || !GTK_IS_COLOR_BUTTON(widget)) return;
  const auto record = colorpicker_registry_tls().lookup(widget);
  if (!record) return;
  // GTK sends notify::rgba from inside the call that sets the colour, so the flag must be up
  // around it. Otherwise the program's own change would be reported as a pick by the user.
  RaisedFlag raised(record->syncing);
  const GdkRGBA rgba = to_rgba(change->color);
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(record->button.get()), &rgba);
}

qor_core::Size colorpicker_measure(GtkBackend&, GtkWidget* widget,
                                   const qor_core::SizeProposal& proposal) {
  return floored_control_size(widget, proposal, 44, 24, false);
}

// Later updates for this button find no record and return. The handler keeps its own share of the
// flag, so it stays valid as long as the button lives.
void colorpicker_unmount(GtkBackend&, GtkWidget* widget) {
  (void)colorpicker_registry_tls().remove(widget);
}

}  // namespace qor_toolkit_gtk
