// Read-only views of the runtime.

#include "qor_reactive/diagnostics.hpp"

#include "runtime_impl.hpp"

namespace qor_reactive {

// Reads the thread's runtime into result structs for inspection, each time under a borrow from
// runtime_mut, which makes the runtime if the thread has none and panics if it is already held.
// Lookups by key answer nullopt once the node or owner is gone.
std::optional<NodeInfo> node_info(NodeKey key) {
  auto rt = runtime_mut();
  const ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr) return std::nullopt;
  NodeInfo info;
  info.state = static_cast<NodeState>(node->state);
  info.queued = node->queued;
  info.level = node->level;
  info.sequence = node->sequence;
  info.changed_at = node->changed_at;
  info.computed_at = node->computed_at;
  info.sources.reserve(node->sources.size());
  // During a re-run this can still include sources the run has not read again, as old edges stay
  // in place until then.
  for (const Edge& edge : node->sources) info.sources.push_back(edge.node);
  info.subscriber_count = node->subscribers.size();
  return info;
}

std::optional<OwnerInfo> owner_info(OwnerKey key) {
  auto rt = runtime_mut();
  const Owner* owner = rt->owners.get(key);
  if (owner == nullptr) return std::nullopt;
  return OwnerInfo{owner->parent, owner->level, rt->owner_nodes(*owner), owner->children};
}

RuntimeInfo runtime_info() {
  auto rt = runtime_mut();
  RuntimeInfo info;
  info.live_nodes = rt->nodes.live_count();
  info.live_owners = rt->owners.live_count();
  // Inside a drain round this counts the drain's own entry too.
  info.observer_depth = rt->observer_stack.size();
  info.batch_depth = rt->batch_depth;
  info.draining = rt->draining;
  info.drain_scheduled = rt->drain_scheduled;
  info.clock = rt->clock;
  info.next_sequence = rt->next_sequence;
  // Effects the drain has already taken into its own list are not counted.
  info.pending_effects = rt->pending_effects.size();
  info.disposed_writes = rt->disposed_writes.size();
  info.turn_end_once = rt->turn_end_once.size();
  info.turn_end_persistent = rt->turn_end_persistent.size();
  return info;
}

}  // namespace qor_reactive
