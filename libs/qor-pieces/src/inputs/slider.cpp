#include "qor_pieces/inputs/slider.hpp"

#include <cmath>
#include <utility>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/inputs/input_effects.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {

using qor_core::NodeId;
using qor_core::SliderUpdate;

namespace {

// The last value sent; a NaN never equals it, so a NaN value is always sent again.
struct SentValue {
  double value = 0;
  friend bool operator==(const SentValue&, const SentValue&) = default;
};

}  // namespace

double snap_slider_value(double value, double min, double max, std::optional<double> step) {
  // An infinite step has no nearest step: 0 steps of it are not a number.
  if (!step || !(*step > 0) || std::isinf(*step)) return value;
  const double count = std::round((value - min) / *step);
  if (!std::isfinite(count)) return value;
  double snapped = min + count * *step;
  // A NaN bound leaves its side open; a reversed range is read from its smaller bound.
  double low = std::isnan(min) ? -INFINITY : min;
  double high = std::isnan(max) ? INFINITY : max;
  if (!std::isnan(min) && !std::isnan(max) && low > high) std::swap(low, high);
  if (snapped < low) snapped = low;
  if (snapped > high) snapped = high;
  return snapped;
}

NodeId Slider::build(NodeId parent) && {
  qor_core::SliderProps props;
  props.step = step_;
  props.value = (*value_.get_untracked)();
  props.minimum = min_;
  props.maximum = max_;
  props.enabled = enabled_.read_untracked();
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  const NodeId node = qor_core::add_native_node(parent, "qor.slider", props, hints);

  follow_enabled(enabled_, [node](bool enabled) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(node, SliderUpdate{SliderUpdate::Enabled{enabled}},
                                                 false);
    });
  });
  qor_reactive::Effect::sync_from(
      SentValue{props.value}, [get = value_.get] { return SentValue{(*get)()}; },
      [node](const SentValue& sent) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(
              node, SliderUpdate{SliderUpdate::Value{sent.value}}, false);
        });
      });
  qor_core::add_node_handler(node, [set = value_.set, min = min_, max = max_,
                                    step = step_](const qor_core::TreeEvent& event) {
    double reported = 0;
    if (const auto* moved = std::get_if<qor_core::TreeEvent::ValueChanged>(&event.payload)) {
      reported = moved->value;
    } else if (const auto* done =
                   std::get_if<qor_core::TreeEvent::ValueCommitted>(&event.payload)) {
      reported = done->value;
    } else {
      return;
    }
    // A value the widget could not have meant changes nothing.
    if (!std::isfinite(reported)) return;
    (*set)(snap_slider_value(reported, min, max, step));
  });
  return node;
}

}  // namespace qor_pieces
