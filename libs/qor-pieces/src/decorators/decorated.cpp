/*
 * Assembles a decorated piece: wraps go around the core, the result is built, and modifiers then
 * run on the nodes. The core is expected to call finish_core during its build, which leaves its
 * node in the slot that build_decorated reads afterwards.
 */
#include "qor_pieces/decorators/decorated.hpp"

#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"

namespace qor_pieces {
namespace detail {

qor_core::NodeId build_decorated(qor_core::AnyPiece core, std::vector<WrapFn> wraps,
                                 std::vector<NodeModifier> outer, NodeSlot slot,
                                 qor_core::NodeId parent) {
  // Whether to link depends on the wraps added, not on whether a wrap made a node.
  const bool wrapped = !wraps.empty();
  // Each wrap encloses the result so far: wraps A then B give B around A around the core, so the
  // last one is outermost.
  qor_core::AnyPiece current = std::move(core);
  for (WrapFn& entry : wraps) {
    WrapFn wrap = std::move(entry);
    current = wrap(std::move(current));
  }
  // Destroys the used closures before the build starts.
  std::vector<WrapFn>().swap(wraps);

  const qor_core::NodeId outer_node = qor_core::build_any(std::move(current), parent);
  if (wrapped) {
    // An empty slot means there is no inner node to link.
    if (std::optional<qor_core::NodeId> inner_node = slot.node()) {
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeHandlers(tree).link_nodes(*inner_node, outer_node);
      });
    }
  }
  for (NodeModifier& entry : outer) {
    NodeModifier modifier = std::move(entry);
    modifier(outer_node);
  }
  slot.release();
  return outer_node;
}

void finish_core(qor_core::NodeId node, std::vector<NodeModifier> inner, NodeSlot slot) {
  for (NodeModifier& entry : inner) {
    NodeModifier modifier = std::move(entry);
    modifier(node);
  }
  slot.fill(node);
  slot.release();
}

}  // namespace detail

// The text is moved out on the call, so the modifier serves one node only.
NodeModifier element_id_modifier(qor_core::ElementId id) {
  return NodeModifier([text = std::move(id.text)](qor_core::NodeId node) mutable {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeElementIds(tree).set_element_id(node, std::move(text));
    });
  });
}

}  // namespace qor_pieces
