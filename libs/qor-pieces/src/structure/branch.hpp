#pragma once
// The content of a conditional piece: its pass-through layout node and the owner of the branch
// on screen, which is swapped as a whole when the value changes.

#include <array>
#include <optional>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_pieces::detail {

// A "qor.layout" node laying out its one child, transparent to its parent's layout.
qor_core::NodeId add_branch_node(qor_core::NodeId parent);

class Branch {
 public:
  Branch(qor_core::NodeId node, qor_reactive::OwnerKey parent_owner)
      : node_(node), parent_owner_(parent_owner) {}

  // Disposes the branch on screen and detaches its nodes, then, when `make` is set, builds the
  // piece it makes in a new child owner of the parent owner.
  void swap(qor::UniqueFunction<qor_core::AnyPiece()> make);
  qor_core::NodeId node() const noexcept { return node_; }

 private:
  qor_core::NodeId node_;
  qor_reactive::OwnerKey parent_owner_;
  qor::BorrowCell<std::optional<qor_reactive::OwnerKey>> current_;
};

// The content of a conditional piece that keeps its hidden branch: each branch is built once,
// on its first showing, in a pass-through node of its own under the piece's node and in a child
// owner of the parent owner; leaving the screen only hides it. Both go with the piece's node
// and the parent owner.
class KeptBranches {
 public:
  KeptBranches(qor_core::NodeId node, qor_reactive::OwnerKey parent_owner)
      : node_(node), parent_owner_(parent_owner) {}

  // Hides the other branch, then shows branch `value`, built by `make` when it is not built yet
  // (with no `make`, nothing shows).
  void show(bool value, qor::UniqueFunction<qor_core::AnyPiece()> make);
  qor_core::NodeId node() const noexcept { return node_; }

 private:
  qor_core::NodeId node_;
  qor_reactive::OwnerKey parent_owner_;
  // The pass-through node of each built branch, by value (false, true).
  qor::BorrowCell<std::array<std::optional<qor_core::NodeId>, 2>> built_;
};

}  // namespace qor_pieces::detail
