/*
 * Builds progress bars, spinners, dividers and spacers. A progress piece with a value becomes a
 * native bar whose fraction is clamped; one without becomes a container of fixed square size that
 * shows the spinning state. Dividers and spacers pass their stretching to the layout through
 * hints, and the vertical divider and the spacer add a layout object shared by their instances.
 */
#include "qor_pieces/leaves/progress.hpp"

#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_pieces/structure/binding_effects.hpp"

namespace qor_pieces {
namespace {

using qor_core::NodeId;

// A separator measured by its widget with the axes exchanged, so a vertical line asks the
// native view about the length a horizontal one would have.
class VerticalDividerLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const NodeId>,
                         qor_core::SizeProposal proposal) const override {
    // The proposal is turned on the way in and the answer on the way out. For a proposal 8 wide
    // and 200 high the widget is asked about 200 by 8; if it answers 200 by 1, the result is 1
    // wide and 200 high.
    const qor_core::Size turned = ctx.measure_native({proposal.height, proposal.width});
    return {turned.height, turned.width};
  }
  // A separator has no children to position.
  void place(qor_core::LayoutCtx&, std::span<const NodeId>, qor_core::Rect) const override {}
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

void bind_spinning(const Source<bool>& spinning, NodeId indicator, bool shown) {
  if (!spinning.is_reactive()) return;
  watch_node_update(
      spinning, indicator, std::optional<bool>(shown),
      [](bool on) { return qor_core::ProgressUpdate{qor_core::ProgressUpdate::Spinning{on}}; },
      false);
}

}  // namespace

NodeId Progress::build(NodeId parent) && {
  qor_core::ProgressProps props;
  // Without a value the fraction stays unset.
  if (value_) props.fraction = clamp_progress(value_->read_untracked());
  props.spinning = spinning_.read_untracked();

  if (value_) {
    const NodeId bar = qor_core::add_native_node(parent, "qor.progress", props, {});
    if (value_->is_reactive()) {
      // Read before the source is moved into the binding, and clamped like the fraction in the
      // props so that the baseline is in the same range.
      const double shown = clamp_progress(value_->read_untracked());
      bind_progress_value(std::move(*value_), bar, shown);
    }
    return bar;
  }
  // An indicator has a fixed square size whatever its widget would ask for.
  const double side = large_ ? kLargeSpinnerSide : kSpinnerSide;
  const NodeId indicator = qor_core::add_container_node(
      parent, "qor.progress", props, std::make_shared<const qor_core::FrameLayout>(side, side), {},
      0);
  if (spinning_.is_reactive()) {
    // Read in the build's own context: an observer running the build follows it too.
    const bool shown = spinning_.read();
    bind_spinning(spinning_, indicator, shown);
  }
  return indicator;
}

NodeId Divider::build(NodeId parent) && {
  qor_core::LayoutHints hints;
  // A horizontal line matches what its widget measures, so it needs a fill hint and no layout of
  // its own.
  if (!vertical_) {
    hints.fill_width = true;
    return qor_core::add_native_node(
        parent, "qor.divider", qor_core::DividerProps{qor_core::Orientation::Horizontal}, hints);
  }
  // The layout holds no state, so one instance, made at the first vertical divider, serves the
  // later ones too.
  static const qor_core::SharedLayout layout = std::make_shared<const VerticalDividerLayout>();
  hints.fill_height = true;
  return qor_core::add_container_node(parent, "qor.divider",
                                      qor_core::DividerProps{qor_core::Orientation::Vertical},
                                      layout, hints, 0);
}

NodeId Spacer::build(NodeId parent) && {
  // Created once and shared, like the divider's layout; what sets a spacer apart is the hint
  // below.
  static const qor_core::SharedLayout layout = std::make_shared<const qor_core::FullChildLayout>();
  qor_core::LayoutHints hints;
  hints.spacer = true;
  return qor_core::add_layout_node(parent, layout, hints, 0);
}

}  // namespace qor_pieces
