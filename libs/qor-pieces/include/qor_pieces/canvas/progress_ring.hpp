#pragma once
// The circular progress ring, drawn on a canvas: one stroked arc from the top, clockwise, over
// the fraction's share of the circle.

#include <optional>

#include "qor_core/color.hpp"
#include "qor_pieces/canvas/canvas.hpp"

namespace qor_pieces {

// The ring's colour when it has none of its own.
inline constexpr qor_core::Color kRingAccent{10.0 / 255.0, 132.0 / 255.0, 1.0, 1.0};
inline constexpr double kRingLineWidth = 2.0;

// Strokes the ring into `ctx`: start −90°, sweep (fraction clamped to 0..1) × 360° (no
// fraction draws nothing of the circle, and neither does NaN), in the context's size inset by 1
// on every side (never below 0), `color` or else the accent.
void draw_progress_ring(DrawContext& ctx, std::optional<double> fraction,
                        std::optional<qor_core::Color> color);

}  // namespace qor_pieces
