// The settings row piece: its node, the layout that lays the control over the row's end, and
// the effects that carry later title, subtitle and enabled changes to the native row.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "qor/num.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_piece_settings/settings_row_piece.hpp"
#include "qor_reactive/effect.hpp"
#include "settings_gtk/settings_gtk_state.hpp"
#include "settings_gtk/settings_layouts.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::NodeId;
using qor_core::Size;

// The gap between the control and the row's end, and the least room the row keeps beside it.
constexpr double kControlMargin = 12;
constexpr double kRowMargin = 24;

// Lays the control, which is the node's first child, over the end of the native row. The two are
// separate widgets, so place() reserves the covered room in the row's suffix box, found by key, to
// keep the row's own text clear of the control.
class RowLayout final : public qor_core::Layout {
 public:
  RowLayout(std::optional<double> min_control_width, std::uint64_t key)
      : min_control_width_(min_control_width), key_(key) {}

  // For a proposed width of 400 and a control 80 wide, the native row is measured at 400 - 80 - 12
  // = 308 and the result is 400 wide. Without a proposal the width is the row's natural width plus
  // the control plus 24. The height leaves the control 12 in total above and below.
  Size measure(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
               qor_core::SizeProposal proposal) const override {
    const Size control = measure_control(ctx, children, proposal.width);
    Size own;
    double width = 0;
    if (proposal.width) {
      // The clamp keeps a control wider than the row from turning the proposal negative.
      own = ctx.measure_native(
          {std::max(*proposal.width - control.width - kControlMargin, 0.0), std::nullopt});
      width = *proposal.width;
    } else {
      own = ctx.measure_native({});
      width = own.width + control.width + kRowMargin;
    }
    return {width, std::max(own.height, control.height + kControlMargin)};
  }

  void place(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
             qor_core::Rect bounds) const override {
    if (children.empty()) return;
    const Size control = measure_control(ctx, children, bounds.width);
    // A control 80 wide reserves 92. In bounds of 400 by 48, a control 30 high is then placed at x
    // = 308 and y = 9.
    detail::set_suffix_width(key_, qor::to_native_px(control.width + kControlMargin));
    ctx.place_child(children.front(), {std::max(bounds.width - kControlMargin - control.width, 0.0),
                                       std::max((bounds.height - control.height) * 0.5, 0.0),
                                       control.width, control.height});
  }

  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }

 private:
  // The width the control is offered: at least the minimum, else what the row leaves it.
  std::optional<double> control_offer(qor_core::LayoutCtx& ctx,
                                      std::optional<double> row_width) const {
    // Without a minimum the control is offered no width and takes its own.
    if (!min_control_width_) return std::nullopt;
    if (!row_width) return min_control_width_;
    // The row's natural width does not include the room reserved for the control, so the offer
    // does not shrink from one pass to the next. With a row of 400, own text of 200 and a minimum
    // of 120, the offer is 176; with a minimum of 200 it is 200.
    const double own = ctx.measure_native({}).width;
    // fmax: a minimum that is not a number leaves the room the row gives.
    return std::fmax(*row_width - own - kRowMargin, *min_control_width_);
  }

  Size measure_control(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
                       std::optional<double> row_width) const {
    if (children.empty()) return {};
    return ctx.measure_child(children.front(), {control_offer(ctx, row_width), std::nullopt});
  }

  std::optional<double> min_control_width_;
  std::uint64_t key_;
};

// Changed text can alter the row's size and so asks for a relayout; a change of sensitivity does
// not.
void send_update(NodeId node, RowUpdate update, bool relayout) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(node, update, relayout);
  });
}

}  // namespace

// The key must be the one in the row's props, or place() reserves room in another row's box or in
// none.
qor_core::SharedLayout detail::row_layout(std::optional<double> min_control_width,
                                          std::uint64_t key) {
  return std::make_shared<const RowLayout>(min_control_width, key);
}

// Accepts a plain tap as well as the named activation event; get_if gives null for an event of
// another kind.
bool is_row_activation(const qor_core::TreeEvent& event) {
  if (event.get_if<qor_core::TreeEvent::Tapped>() != nullptr) return true;
  const auto* named = event.get_if<qor_core::TreeEvent::Named>();
  return named != nullptr && named->name == kActivateEvent;
}

// Consumes the piece: the suffix, the enabled source and the handler are moved out of it. The key
// is drawn before the node is added because the props and the layout both have to carry it.
NodeId SettingsRowPiece::build(NodeId parent) && {
  props_.key = detail::next_settings_key();
  const NodeId node = qor_core::add_container_node(
      parent, kRowKind, props_, detail::row_layout(layout_.min_control_width, props_.key), {}, 0);
  // Built straight after the node so that it becomes the first child, the one the layout measures
  // and places.
  if (suffix_) qor_core::build_any(std::move(suffix_), node);

  // Each effect's first run only records: the props already show the first value.
  if (const TextSource::Producer* title = title_.producer()) {
    // A title without a producer is fixed and needs no effect. The producer is copied into the
    // effect, which runs on after this piece is gone.
    qor_reactive::Effect::watch([title = *title] { return (*title)(); },
                                [node](const std::string& text) {
                                  send_update(node, RowUpdate{RowUpdate::Title{text}}, true);
                                });
  }
  if (subtitle_) {
    if (const TextSource::Producer* subtitle = subtitle_->producer()) {
      qor_reactive::Effect::watch([subtitle = *subtitle] { return (*subtitle)(); },
                                  [node](const std::string& text) {
                                    send_update(node, RowUpdate{RowUpdate::Subtitle{text}}, true);
                                  });
    }
  }
  if (enabled_) {
    qor_reactive::Effect::watch(
        [enabled = std::move(*enabled_)] { return enabled.read(); },
        [node](bool on) { send_update(node, RowUpdate{RowUpdate::Sensitive{on}}, false); });
  }
  if (on_event_) {
    // The handler hears all events of the node and filters for activation itself.
    qor_core::add_node_handler(node,
                               [handler = std::move(on_event_)](const qor_core::TreeEvent& event) {
                                 if (is_row_activation(event)) (*handler)();
                               });
  }
  return node;
}

}  // namespace qor_piece_settings
