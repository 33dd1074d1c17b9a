#pragma once
// Read-only views of the thread's runtime for tests, leak checks and debugging tools. Each call
// takes the runtime briefly; none may be called from inside a signal write's closure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qor_reactive/keys.hpp"

namespace qor_reactive {

enum class NodeState : std::uint8_t { Clean = 0, Check = 1, Dirty = 2 };

struct NodeInfo {
  NodeState state = NodeState::Clean;
  bool queued = false;  // waiting in the effect queue
  std::uint32_t level = 0;
  std::uint64_t sequence = 0;     // creation order
  std::uint64_t changed_at = 0;   // clock stamp of the last change; 0 when never changed
  std::uint64_t computed_at = 0;  // clock stamp of the last run or computation
  std::vector<NodeKey> sources;   // in the order they were first read
  std::size_t subscriber_count = 0;
};

struct OwnerInfo {
  OwnerKey parent;
  std::uint32_t level = 0;
  std::vector<NodeKey> nodes;  // creation order
  // Creation order until a child leaves: the last child then takes the leaver's place.
  std::vector<OwnerKey> children;
};

struct RuntimeInfo {
  std::size_t live_nodes = 0;
  std::size_t live_owners = 0;
  std::size_t observer_depth = 0;
  std::uint32_t batch_depth = 0;
  bool draining = false;
  bool drain_scheduled = false;
  std::uint64_t clock = 0;
  std::uint64_t next_sequence = 0;
  std::size_t pending_effects = 0;
  std::size_t disposed_writes = 0;  // distinct call sites
  std::size_t turn_end_once = 0;
  std::size_t turn_end_persistent = 0;
};

// None for a stale key.
std::optional<NodeInfo> node_info(NodeKey key);
std::optional<OwnerInfo> owner_info(OwnerKey key);
RuntimeInfo runtime_info();

}  // namespace qor_reactive
