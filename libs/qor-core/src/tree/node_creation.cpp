// Node creation for pieces, and the registry of named piece operations.
#include "qor_core/node_creation.hpp"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {
namespace {

struct PieceOpRegistry {
  // Keys compare by content; the texts are static.
  qor::BorrowCell<std::map<std::pair<std::string_view, std::string_view>, PieceOp>> ops;
};
thread_local constinit qor::ThreadSlot<PieceOpRegistry> piece_op_registry{"piece op registry"};

// Creation and appending are two tree uses, so work queued by the creation is flushed before the
// node is linked.
template <class Create>
NodeId create_and_append(NodeId parent, Create&& create) {
  // Read before the first tree use, so the node belongs to the owner current at the call, whatever
  // the flushed work does in between.
  qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  NodeId node = with_tree([&](Tree& tree) { return create(tree, owner); });
  with_tree([&](Tree& tree) { TreeStructure(tree).append_child(parent, node); });
  return node;
}

}  // namespace

NodeId add_layout_node(NodeId parent, SharedLayout layout, const LayoutHints& hints,
                       std::uint8_t boundary) {
  // The node is appended under parent and its id returned. Any nonzero boundary counts as true.
  return create_and_append(parent, [&](Tree& tree, qor_reactive::OwnerKey owner) {
    return TreeStructure(tree).create_node("qor.layout", NoProps{}, std::move(layout), hints, false,
                                           boundary != 0, owner);
  });
}

NodeId add_native_node(NodeId parent, std::string_view kind, qor::AnyRef props,
                       const LayoutHints& hints) {
  // A native node without a layout of its own: it gets a fresh LeafLayout and is never a boundary,
  // unlike add_container_node, which takes both from the caller.
  return create_and_append(parent, [&](Tree& tree, qor_reactive::OwnerKey owner) {
    return TreeStructure(tree).create_node(kind, props, std::make_shared<const LeafLayout>(), hints,
                                           true, false, owner);
  });
}

NodeId add_container_node(NodeId parent, std::string_view kind, qor::AnyRef props,
                          SharedLayout layout, const LayoutHints& hints, std::uint8_t boundary) {
  return create_and_append(parent, [&](Tree& tree, qor_reactive::OwnerKey owner) {
    return TreeStructure(tree).create_node(kind, props, std::move(layout), hints, true,
                                           boundary != 0, owner);
  });
}

void register_piece_op(std::string_view kind, std::string_view name, PieceOp op) {
  // Declared outside the block so that a replaced operation is destroyed after the borrow ends;
  // its captured state may run code that uses the registry again.
  PieceOp replaced;
  {
    auto ops = piece_op_registry.get().ops.borrow_mut();
    // Creates an empty entry for a new pair; registering the same pair again replaces the earlier
    // operation.
    PieceOp& slot = (*ops)[{kind, name}];
    replaced = std::exchange(slot, std::move(op));
  }
}

// Answers a copy, or null for an unknown pair, so the caller can run the operation after the
// borrow has ended.
PieceOp lookup_piece_op(std::string_view kind, std::string_view name) {
  auto ops = piece_op_registry.get().ops.borrow();
  auto found = ops->find({kind, name});
  return found != ops->end() ? found->second : nullptr;
}

// Finds the operation by the node's own kind and the given name. False means nothing ran and the
// reply was dropped uncalled; true means the operation was called, not that it succeeded.
bool invoke_piece_op(NodeId node, std::string_view name, std::string_view payload,
                     PieceReply reply) {
  // This tree use ends before the operation is called, so the operation can use the tree itself.
  std::optional<std::string_view> kind =
      with_tree([&](Tree& tree) { return TreeStructure(tree).kind(node); });
  if (!kind) return false;
  PieceOp op = lookup_piece_op(*kind, name);
  if (!op) return false;
  (*op)(node, payload, std::move(reply));
  return true;
}

}  // namespace qor_core
