// Paths of canvas shapes on a cairo context: rounded rectangles, polygons and path data, with
// arcs kept within what cairo can draw in reasonable time.
#include "vector/canvas_paths.hpp"

#include <cmath>
#include <numbers>
#include <utility>

#include "qor/parse.hpp"
#include "qor/text.hpp"

namespace qor_toolkit_gtk {

// cairo cuts an arc into segments by its size on the device, so an arc millions of pixels across
// would cost millions of segments, and an arc far beyond cairo's fixed-point range stalls it:
// such arcs, and arcs whose numbers are not finite, are left out.
bool arc_within_reach(cairo_t* cr, double cx, double cy, double radius) {
  constexpr double kMaxDeviceRadius = 1e6;
  constexpr double kMaxDeviceCoordinate = 1e7;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius)) return false;
  // cairo squares the transformation's factors to size the arc: past about 1e150 they overflow.
  constexpr double kMaxFactor = 1e100;
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  for (const double factor : {ctm.xx, ctm.yx, ctm.xy, ctm.yy}) {
    if (!(std::fabs(factor) <= kMaxFactor)) return false;
  }
  cairo_user_to_device(cr, &cx, &cy);
  if (!(std::fabs(cx) <= kMaxDeviceCoordinate) || !(std::fabs(cy) <= kMaxDeviceCoordinate)) {
    return false;
  }
  for (auto [dx, dy] : {std::pair{radius, 0.0}, std::pair{0.0, radius}}) {
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length > kMaxDeviceRadius) return false;
  }
  return true;
}

void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double kPi = std::numbers::pi;
  if (!arc_within_reach(cr, x + r, y + r, r) || !arc_within_reach(cr, x + w - r, y + h - r, r)) {
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

std::optional<CanvasBox> polygon_path(cairo_t* cr, std::string_view text) {
  const std::vector<CanvasPointF> points = polygon_points(text);
  if (points.empty()) return std::nullopt;
  double min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CanvasPointF& p = points[i];
    if (i == 0) {
      cairo_move_to(cr, p.x, p.y);
    } else {
      cairo_line_to(cr, p.x, p.y);
    }
    min_x = std::fmin(min_x, p.x);
    min_y = std::fmin(min_y, p.y);
    max_x = std::fmax(max_x, p.x);
    max_y = std::fmax(max_y, p.y);
  }
  cairo_close_path(cr);
  return CanvasBox{min_x, min_y, max_x - min_x, max_y - min_y};
}

std::vector<CanvasPointF> polygon_points(std::string_view text) {
  std::vector<CanvasPointF> points;
  for (const std::string& token : qor::split(text, ' ')) {
    const std::size_t comma = token.find(',');
    if (comma == std::string::npos) continue;
    const auto x = qor::parse_f64(std::string_view(token).substr(0, comma));
    const auto y = qor::parse_f64(std::string_view(token).substr(comma + 1));
    if (x && y) points.push_back({*x, *y});
  }
  return points;
}

CanvasBox append_path_data(cairo_t* cr, std::string_view text) {
  const std::string collapsed = qor::collapse_ws(text);
  const std::vector<std::string> tokens =
      collapsed.empty() ? std::vector<std::string>{} : qor::split(collapsed, ' ');
  std::size_t at = 0;
  // The next token as a number; a missing or unreadable one stops the command (it stays read).
  const auto number = [&]() -> std::optional<double> {
    if (at >= tokens.size()) return std::nullopt;
    return qor::parse_f64(tokens[at++]);
  };
  const auto numbers = [&](std::size_t count, double* into) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto value = number();
      if (!value) return false;
      into[i] = *value;
    }
    return true;
  };

  CanvasPointF current;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  const auto reach = [&](double x, double y) {
    current = {x, y};
    if (!any) {
      min_x = max_x = x;
      min_y = max_y = y;
      any = true;
      return;
    }
    min_x = std::fmin(min_x, x);
    min_y = std::fmin(min_y, y);
    max_x = std::fmax(max_x, x);
    max_y = std::fmax(max_y, y);
  };

  while (at < tokens.size()) {
    const std::string& command = tokens[at++];
    if (command.size() != 1) continue;
    double v[6];
    switch (command[0]) {
      case 'M':
        if (numbers(2, v)) {
          cairo_move_to(cr, v[0], v[1]);
          reach(v[0], v[1]);
        }
        break;
      case 'L':
        if (numbers(2, v)) {
          cairo_line_to(cr, v[0], v[1]);
          reach(v[0], v[1]);
        }
        break;
      case 'C':
        if (numbers(6, v)) {
          cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
          reach(v[4], v[5]);
        }
        break;
      case 'Q':
        if (numbers(4, v)) {
          const CanvasPointF p0 = current;
          const double qx = v[0], qy = v[1], x = v[2], y = v[3];
          cairo_curve_to(cr, p0.x + 2.0 / 3.0 * (qx - p0.x), p0.y + 2.0 / 3.0 * (qy - p0.y),
                         x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), x, y);
          reach(x, y);
        }
        break;
      case 'Z':
        cairo_close_path(cr);
        break;
      default:
        break;
    }
  }
  if (!any) return {};
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

}  // namespace qor_toolkit_gtk
