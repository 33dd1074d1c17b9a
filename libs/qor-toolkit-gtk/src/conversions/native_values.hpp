#pragma once

// Small conversions between GDK objects or canvas text lists and the backend's own values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// A gradient stop as the canvas painter reads it: offset and ARGB colour.
struct PaintStop {
  double offset = 0;
  std::uint32_t argb = 0;
  bool operator==(const PaintStop&) const = default;
};

// Tokens split at single spaces: "offset,hexcolour" (the colour may start with one "+"). A token
// that does not parse is skipped.
std::vector<PaintStop> parse_gradient_stops(std::string_view text);

// Decimal numbers split at single spaces; a token that does not parse is skipped.
std::vector<double> parse_dash_lengths(std::string_view text);

struct MonitorInfo {
  std::string id;  // the connector, or the monitor's index in decimal
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;
  double work_x = 0, work_y = 0, work_width = 0, work_height = 0;
  double scale = 1;
  bool primary = false;  // the first monitor only
};

// Every monitor of the default display, in the display's order; empty without a display.
std::vector<MonitorInfo> list_monitors();

}  // namespace qor_toolkit_gtk
