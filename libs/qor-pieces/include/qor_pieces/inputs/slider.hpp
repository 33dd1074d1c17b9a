#pragma once
// A horizontal scale for an f64 within a range, optionally snapped to a step. Its build creates
// one "qor.slider" node spanning its stack's width, follows the value with effects, and writes
// each (snapped) value the user picks back.

#include <optional>
#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/inputs/value_handle.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

class Slider : public Decoratable<Slider> {
 public:
  template <class H>
  requires ValueHandleOf<H, double> Slider(H value, double min, double max)
      : value_(value_handle<double>(std::move(value))), min_(min), max_(max) {}

  Slider step(std::optional<double> step) && {
    step_ = step;
    return std::move(*this);
  }
  Slider enabled(Source<bool> enabled) && {
    enabled_ = std::move(enabled);
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<double> step_;
  ValueHandle<double> value_;
  double min_ = 0;
  double max_ = 1;
  Source<bool> enabled_{true};
};

// The value a slider writes for a reported `value`: with a step above 0, the nearest step from
// `min` (halves away from zero) kept within the range; otherwise `value` itself. A reversed range
// is taken from its smaller bound to its larger, a NaN bound leaves that side open, and a value
// whose step count is not finite, or whose step is infinite, is kept as reported.
double snap_slider_value(double value, double min, double max, std::optional<double> step);

}  // namespace qor_pieces
