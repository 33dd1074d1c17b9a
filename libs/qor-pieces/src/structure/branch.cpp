#include "branch.hpp"

#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {

qor_core::NodeId add_branch_node(qor_core::NodeId parent) {
  qor_core::LayoutHints hints;
  hints.transparent = true;
  return qor_core::add_layout_node(parent, std::make_shared<const qor_core::FirstChildLayout>(),
                                   hints, 0);
}

void Branch::swap(qor::UniqueFunction<qor_core::AnyPiece()> make) {
  std::optional<qor_reactive::OwnerKey> old = std::exchange(*current_.borrow_mut(), std::nullopt);
  if (old) {
    // The old branch stops before its nodes go.
    qor_reactive::dispose_owner(*old);
    qor_core::clear_children(node_);
  }
  if (!make) return;
  const qor_reactive::OwnerKey owner =
      qor_reactive::with_owner(parent_owner_, [] { return qor_reactive::create_child_owner(); });
  // Kept before the build, so a build that panics is still torn down by the next swap.
  *current_.borrow_mut() = owner;
  qor_reactive::with_owner(owner, [&] { qor_core::build_any(make(), node_); });
}

void KeptBranches::show(bool value, qor::UniqueFunction<qor_core::AnyPiece()> make) {
  const std::optional<qor_core::NodeId> leaving = (*built_.borrow())[value ? 0 : 1];
  const std::optional<qor_core::NodeId> coming = (*built_.borrow())[value ? 1 : 0];
  qor_core::with_tree([&](qor_core::Tree& tree) {
    if (leaving) qor_core::TreeLayout(tree).set_visible(*leaving, false);
    if (coming) qor_core::TreeLayout(tree).set_visible(*coming, true);
  });
  if (coming || !make) return;
  const qor_reactive::OwnerKey owner =
      qor_reactive::with_owner(parent_owner_, [] { return qor_reactive::create_child_owner(); });
  qor_reactive::with_owner(owner, [&] {
    const qor_core::NodeId holder = add_branch_node(node_);
    // Kept before the build, so a build that panics is not built again on the next showing.
    (*built_.borrow_mut())[value ? 1 : 0] = holder;
    qor_core::build_any(make(), holder);
  });
}

}  // namespace qor_pieces::detail
