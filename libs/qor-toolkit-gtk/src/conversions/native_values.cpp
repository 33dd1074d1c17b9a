/*
 * Parses the canvas's gradient and dash texts into numbers and reads GDK's monitors into plain
 * values. Both parsers go token by token, so a malformed token costs only itself and the rest keep
 * their order. Monitors take two steps: the GDK getters fill one reading each, then monitor_infos
 * derives ids, names and the primary flag from the readings alone.
 */
#include "conversions/native_values.hpp"

#include <gtk/gtk.h>

#include <optional>

#include "conversions/native_conversions.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Splits at the first comma, so "0.5,+ff0000ff" gives offset 0.5 and colour 0xff0000ff, while
// "0.5,ff,00" leaves "ff,00" as the colour and is refused.
std::optional<PaintStop> parse_stop(std::string_view token) {
  const std::size_t comma = token.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto offset = qor::parse_f64(token.substr(0, comma));
  std::string_view color = token.substr(comma + 1);
  if (!color.empty() && color.front() == '+') color.remove_prefix(1);
  // parse_int takes neither a sign nor a second comma here: only hex digits remain valid.
  if (!offset || color.empty() || color.front() == '+' || color.front() == '-') return std::nullopt;
  const auto argb = qor::parse_int<std::uint32_t>(color, 16);
  if (!argb) return std::nullopt;
  return PaintStop{*offset, *argb};
}

// The "description" property arrived after this GTK; read it only where the class has it.
std::string monitor_description(GdkMonitor* monitor) {
  // Asking g_object_get for a property the class lacks would log a warning.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(monitor), "description") == nullptr) {
    return {};
  }
  gchar* raw = nullptr;
  g_object_get(monitor, "description", &raw, nullptr);
  // g_object_get hands out a newly allocated copy of the string, which is freed here.
  const qor_core::GOwned<gchar> description(raw);
  return description != nullptr ? std::string(description.get()) : std::string();
}

}  // namespace

std::vector<PaintStop> parse_gradient_stops(std::string_view text) {
  std::vector<PaintStop> stops;
  if (text.empty()) return stops;
  for (const std::string& token : qor::split(text, ' ')) {
    if (const auto stop = parse_stop(token)) stops.push_back(*stop);
  }
  return stops;
}

std::vector<double> parse_dash_lengths(std::string_view text) {
  std::vector<double> lengths;
  if (text.empty()) return lengths;
  for (const std::string& token : qor::split(text, ' ')) {
    // A skipped token moves later lengths up: "4 x 2" gives 4, 2.
    if (const auto length = qor::parse_f64(token)) lengths.push_back(*length);
  }
  return lengths;
}

std::vector<MonitorInfo> list_monitors() {
  std::vector<MonitorReading> readings;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GListModel* model = gdk_display_get_monitors(display);
  const guint count = g_list_model_get_n_items(model);
  for (guint i = 0; i < count; ++i) {
    // g_list_model_get_item returns a reference the caller owns, so it is adopted; retaining it
    // would leak one per monitor.
    const qor_core::GRef<GObject> item =
        qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(model, i)));
    if (!item || !GDK_IS_MONITOR(item.get())) continue;
    GdkMonitor* monitor = GDK_MONITOR(item.get());
    MonitorReading reading;
    gdk_monitor_get_geometry(monitor, &reading.geometry);
    // A null connector leaves the optional unset, which makes monitor_infos fall back to the
    // index.
    if (const char* connector = gdk_monitor_get_connector(monitor)) reading.connector = connector;
    reading.description = monitor_description(monitor);
    if (const char* model_name = gdk_monitor_get_model(monitor)) reading.model = model_name;
    reading.scale_factor = gdk_monitor_get_scale_factor(monitor);
    readings.push_back(std::move(reading));
  }
  return monitor_infos(readings);
}

}  // namespace qor_toolkit_gtk
