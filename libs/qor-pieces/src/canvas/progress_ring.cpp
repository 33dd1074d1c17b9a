#include "qor_pieces/canvas/progress_ring.hpp"

#include <cmath>

namespace qor_pieces {

void draw_progress_ring(DrawContext& ctx, std::optional<double> fraction,
                        std::optional<qor_core::Color> color) {
  // The larger of f and 0, then the smaller of that and 1; fmax drops a NaN, so it draws 0.
  const double share = std::fmin(std::fmax(fraction.value_or(0.0), 0.0), 1.0);
  const qor_core::shape::Arc arc{-90.0,
                                 share * 360.0,
                                 1.0,
                                 1.0,
                                 std::fmax(0.0, ctx.width - 2.0),
                                 std::fmax(0.0, ctx.height - 2.0)};
  push_stroke(ctx.ops, arc, color.value_or(kRingAccent), kRingLineWidth);
}

}  // namespace qor_pieces
