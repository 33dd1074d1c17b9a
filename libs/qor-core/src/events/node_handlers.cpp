// Owner-bound node handlers.
#include "qor_core/node_handlers.hpp"

#include <memory>
#include <utility>

#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_reactive/owner_scoped_callback.hpp"

namespace qor_core {

// Binds the handler to the owner that is current during this call, not to the one current when an
// event arrives.
void add_node_handler(NodeId node, qor::UniqueFunction<void(const TreeEvent&)> handler) {
  auto record = std::make_shared<const qor_reactive::OwnerScopedCallback<TreeEvent>>(
      qor_reactive::current_owner(), std::move(handler));
  // The shared form lets a delivery copy its handler list while the tree keeps its own.
  NodeHandler shared = qor::share_fn<void(const TreeEvent&)>(
      [record = std::move(record)](const TreeEvent& event) { (*record)(event); });
  with_tree([&](Tree& tree) { TreeHandlers(tree).add_handler(node, std::move(shared)); });
}

}  // namespace qor_core
