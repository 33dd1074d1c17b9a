// Slot nodes and their layout.
#include <cmath>
#include <memory>
#include <utility>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "settings_gtk/settings_layouts.hpp"

namespace qor_piece_settings {
namespace {

using qor_core::NodeId;

// A fill slot takes the width it was assigned (else the one offered); any other slot its
// content's natural size. The content covers the slot.
class SlotLayout final : public qor_core::Layout {
 public:
  explicit SlotLayout(SharedSlot slot) : slot_(std::move(slot)) {}

  // A fill slot with no assigned width, offered 300, measures its content at 300 with the height
  // left open and answers 300 by the content's height, even if the content is only 180 wide. With
  // neither width known it answers the content's own size.
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
                         qor_core::SizeProposal proposal) const override {
    if (children.empty()) return {1, 1};
    if (slot_->mode != SlotMode::Fill) return ctx.measure_child(children.front(), {});
    // Read through the shared slot at every measure, so a width assigned after the node was built
    // counts from the next measure on.
    const std::optional<double> width =
        slot_->assigned_width ? slot_->assigned_width : proposal.width;
    const qor_core::Size child = ctx.measure_child(children.front(), {width, std::nullopt});
    if (!width) return child;
    return {*width, child.height};
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
             qor_core::Rect bounds) const override {
    if (children.empty()) return;
    // The child's position is relative to the slot, hence 0, 0 and not the origin of the bounds.
    ctx.place_child(children.front(), {0, 0, bounds.width, bounds.height});
  }
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }

 private:
  SharedSlot slot_;
};

}  // namespace

qor_core::SharedLayout detail::slot_layout(SharedSlot slot) {
  return std::make_shared<const SlotLayout>(std::move(slot));
}

NodeId slot_build(SlotRequest request, NodeId parent) {
  const SlotProps props{request.slot->key, request.slot->mode};
  const NodeId node = qor_core::add_container_node(parent, kSlotKind, props,
                                                   detail::slot_layout(request.slot), {}, 0);
  // Recorded before the content is built, so whoever shares the slot can already find its node
  // during that build.
  request.slot->node = node;
  if (request.element_id) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeElementIds(tree).set_element_id(node, request.element_id->text);
    });
  }
  if (request.piece) qor_core::build_any(std::move(request.piece), node);
  if (request.on_tap) {
    // The handler holds its own copy of on_tap, since the request is gone once this function
    // returns; events other than taps are ignored.
    qor_core::add_node_handler(node, [on_tap = request.on_tap](const qor_core::TreeEvent& event) {
      if (event.get_if<qor_core::TreeEvent::Tapped>() != nullptr) (*on_tap)();
    });
  }
  return node;
}

}  // namespace qor_piece_settings
