// The per-thread set of nodes that take key input.
#include "qor_contract/key_input.hpp"

#include <cstdint>
#include <unordered_set>

#include "qor/thread_slot.hpp"

namespace qor_contract {
namespace {

struct KeyInputNodes {
  std::unordered_set<std::uint64_t> nodes;  // 64-bit node keys
};

thread_local constinit qor::ThreadSlot<KeyInputNodes> key_input_nodes{"key-input nodes"};

}  // namespace

bool is_key_input_node(qor_core::NodeId node) {
  return key_input_nodes.get().nodes.contains(node.bits());
}

void set_key_input_node(qor_core::NodeId node, bool member) {
  auto& nodes = key_input_nodes.get().nodes;
  if (member) {
    nodes.insert(node.bits());
  } else {
    nodes.erase(node.bits());
  }
}

}  // namespace qor_contract
