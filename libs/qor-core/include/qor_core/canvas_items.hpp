#pragma once

// The drawing items of a canvas node, as the canvas leaf builds them and the backend encodes
// them. Coordinates and sizes are in the canvas's space, origin at its top left corner.
// Equality compares every field; doubles compare as IEEE values (NaN differs from itself).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_core/color.hpp"

namespace qor_core {

struct CanvasPoint {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// ---- Path commands (alternative index = command kind number)

struct MoveTo {
  double x = 0.0, y = 0.0;
  friend bool operator==(const MoveTo&, const MoveTo&) = default;
};
struct LineTo {
  double x = 0.0, y = 0.0;
  friend bool operator==(const LineTo&, const LineTo&) = default;
};
struct QuadTo {
  double cx = 0.0, cy = 0.0, x = 0.0, y = 0.0;
  friend bool operator==(const QuadTo&, const QuadTo&) = default;
};
struct CubicTo {
  double c1x = 0.0, c1y = 0.0, c2x = 0.0, c2y = 0.0, x = 0.0, y = 0.0;
  friend bool operator==(const CubicTo&, const CubicTo&) = default;
};
struct ClosePath {
  friend bool operator==(const ClosePath&, const ClosePath&) = default;
};
using PathCommand = std::variant<MoveTo, LineTo, QuadTo, CubicTo, ClosePath>;
static_assert(std::variant_size_v<PathCommand> == 5);

// ---- Shapes (alternative index = shape number)

namespace shape {
struct Rect {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct RoundedRect {
  double radius = 0.0, x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};
struct Ellipse {  // inscribed in the box
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Arc {  // degrees, clockwise from the positive x axis, on the circle inscribed in the box
  double start_degrees = 0.0, sweep_degrees = 0.0, x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  friend bool operator==(const Arc&, const Arc&) = default;
};
struct Line {
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  friend bool operator==(const Line&, const Line&) = default;
};
struct Polyline {
  std::vector<CanvasPoint> points;
  friend bool operator==(const Polyline&, const Polyline&) = default;
};
struct Path {
  std::vector<PathCommand> commands;
  bool even_odd = false;
  friend bool operator==(const Path&, const Path&) = default;
};
}  // namespace shape

using CanvasShape = std::variant<shape::Rect, shape::RoundedRect, shape::Ellipse, shape::Arc,
                                 shape::Line, shape::Polyline, shape::Path>;
static_assert(std::variant_size_v<CanvasShape> == 7);

// ---- Paints; gradient geometry is in fractions of the painted shape's bounding box

struct GradientStop {
  double offset = 0.0;
  Rgba color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

namespace paint {
struct Solid {
  Rgba color;
  friend bool operator==(const Solid&, const Solid&) = default;
};
struct LinearGradient {
  std::vector<GradientStop> stops;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};
struct RadialGradient {
  std::vector<GradientStop> stops;
  double cx = 0.0, cy = 0.0, radius = 0.0;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};
}  // namespace paint

using CanvasPaint = std::variant<paint::Solid, paint::LinearGradient, paint::RadialGradient>;
static_assert(std::variant_size_v<CanvasPaint> == 3);

// ---- Stroke style and font

enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

struct StrokeStyle {
  std::vector<double> dashes;
  double line_width = 1.0;
  double miter_limit = 10.0;
  double dash_offset = 0.0;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

struct CanvasFont {
  std::optional<std::string> family;
  std::uint8_t style = 0;              // 0 upright, 1 italic
  std::optional<std::uint8_t> weight;  // step index 0 to 8 (weights 100 to 900)
  friend bool operator==(const CanvasFont&, const CanvasFont&) = default;
};

enum class TextAlign : std::uint8_t { Start = 0, Center = 1, End = 2 };
enum class TextBaseline : std::uint8_t { Top = 0, Middle = 1, Alphabetic = 2, Bottom = 3 };

// ---- Items (alternative index = item kind in this order)

namespace canvas {
struct Fill {
  CanvasShape shape;
  CanvasPaint paint;
  friend bool operator==(const Fill&, const Fill&) = default;
};
struct Stroke {
  CanvasShape shape;
  StrokeStyle style;
  CanvasPaint paint;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};
struct Text {
  std::string text;
  CanvasFont font;
  double x = 0.0, y = 0.0;  // the anchor
  double size = 0.0;
  Rgba color;
  TextAlign align = TextAlign::Start;
  TextBaseline baseline = TextBaseline::Top;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Repeat {  // the shape drawn once per offset
  CanvasShape shape;
  std::vector<CanvasPoint> offsets;
  std::optional<StrokeStyle> stroke;  // stroked when present, else filled
  CanvasPaint paint;
  friend bool operator==(const Repeat&, const Repeat&) = default;
};
struct DrawImage {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  std::uint64_t image_id = 0;
  double opacity = 1.0;
  friend bool operator==(const DrawImage&, const DrawImage&) = default;
};
struct Clip {
  CanvasShape shape;
  friend bool operator==(const Clip&, const Clip&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct Restore {
  friend bool operator==(const Restore&, const Restore&) = default;
};
struct Transform {  // cairo's order
  double xx = 1.0, yx = 0.0, xy = 0.0, yy = 1.0, x0 = 0.0, y0 = 0.0;
  friend bool operator==(const Transform&, const Transform&) = default;
};
}  // namespace canvas

using CanvasItem =
    std::variant<canvas::Fill, canvas::Stroke, canvas::Text, canvas::Repeat, canvas::DrawImage,
                 canvas::Clip, canvas::Save, canvas::Restore, canvas::Transform>;
static_assert(std::variant_size_v<CanvasItem> == 9);

}  // namespace qor_core
