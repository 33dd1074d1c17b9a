#pragma once

// The flat form in which the painter replays a canvas: records of nine doubles, plus the texts
// (strings, point lists, path data, gradient stops, dash lengths) that records take in order.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qor_core/canvas_items.hpp"
#include "qor_core/color.hpp"

namespace qor_toolkit_gtk {

// Value [0] of a record.
enum class CanvasRecordKind : std::uint8_t {
  FillRect = 0,
  StrokeRect = 1,
  FillRoundedRect = 2,
  FillEllipse = 3,
  StrokeEllipse = 4,
  Arc = 5,
  Line = 6,
  Text = 7,
  Save = 8,
  Restore = 9,
  Transform = 10,
  FillPolyline = 11,
  StrokePolyline = 12,
  StrokeRoundedRect = 13,
  Gradient = 14,
  FillPath = 15,
  StrokePath = 16,
  Clip = 17,
  StrokeStyle = 18,
  Font = 19,
  RepeatBegin = 20,
  RepeatOffsets = 21,
  DrawImage = 22,
};

inline constexpr std::size_t kCanvasRecordSize = 9;
using CanvasRecord = std::array<double, kCanvasRecordSize>;

struct EncodedCanvas {
  std::vector<double> records;     // a multiple of nine values
  std::vector<std::string> texts;  // taken by the records strictly in order
};

struct TextPlacement {
  std::uint8_t align = 0;     // 0 start, 1 centre, 2 end
  std::uint8_t baseline = 0;  // 0 top, 1 middle, 2 alphabetic, 3 bottom
  friend bool operator==(const TextPlacement&, const TextPlacement&) = default;
};

// Unsigned ARGB, alpha in the top byte; each component clamped to 0..1 (NaN as 0), times 255,
// truncated.
std::uint32_t pack_argb(const qor_core::Rgba& color) noexcept;

EncodedCanvas encode_canvas(std::span<const qor_core::CanvasItem> items);

// Identity of a polyline's or path's geometry, a whole number in 1 to 2^53 - 1; 0 for other
// shapes.
double shape_content_hash(const qor_core::CanvasShape& shape);

// Alignment and baseline packed in value [6] of a Text record.
TextPlacement unpack_style_byte(double value) noexcept;

}  // namespace qor_toolkit_gtk
