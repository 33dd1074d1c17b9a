/*
 * Answers a host's queries from public fields that a test fills in beforehand, and turns the calls
 * that would change a UI into entries in vectors. A lookup takes two stages: the element id string
 * leads to a NodeId through the map, and the NodeId leads back to its node by a scan, so a node
 * erased in between reads as nullopt. The log vector keeps the order between events, drains and
 * focus changes, while the typed vectors keep their arguments.
 */
#pragma once
// A scripted automation host: nodes by element id with their snapshots and frames, and a record
// of everything the executor did to it (events, drains, focus changes).

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "executor/automation_host.hpp"

namespace qor_script_test {

// A node can be found by id and still have no snapshot or frame: setting either to nullopt gives
// that state.
struct FakeNode {
  qor_core::NodeId id;
  std::optional<qor_core::NodeSnapshot> snapshot = qor_core::NodeSnapshot{};
  std::optional<qor_core::Rect> frame = qor_core::Rect{0, 0, 120, 24};
};

class FakeAutomationHost : public qor_script::AutomationHost {
 public:
  // A catalog with one static and one keyed family.
  static qor_script_protocol::ElementIdCatalog small_catalog() {
    qor_script_protocol::ElementIdCatalog catalog;
    catalog.declarations = {{"item_list", false, "qor-loom", "0.5.0", {"app/items.cpp:12"}},
                            {"pref_value", true, "qor-piece-settings", "0.6.4", {}}};
    return catalog;
  }

  FakeAutomationHost() : catalog(small_catalog()) {}

  // Adds a node carrying `element_id` with an empty snapshot and a visible frame.
  FakeNode& add(const std::string& element_id) {
    // References into a std::map survive later insertions, so a test may keep the returned node
    // while it adds more.
    FakeNode& node = nodes[element_id];
    // The entry already exists here, so size() counts it: the first node gets 2, the second 3. The
    // ids stay distinct as long as each element id is added once and none is erased.
    node.id = qor_core::NodeId{1, static_cast<std::uint32_t>(nodes.size() + 1)};
    return node;
  }

  bool tree_installed() override { return installed; }
  std::optional<qor_core::NodeId> find_by_element_id(std::string_view id) override {
    ++finds;
    // Runs before the lookup, so a node added by the hook is found by this same call, and a hook
    // that throws has already been counted in finds.
    if (on_find) on_find(id);
    auto found = nodes.find(std::string(id));
    if (found == nodes.end()) return std::nullopt;
    return found->second.id;
  }
  std::optional<qor_core::NodeSnapshot> node_snapshot(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? n->snapshot : std::nullopt;
  }
  std::optional<qor_core::Rect> frame(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? n->frame : std::nullopt;
  }
  bool transitions_settled() override { return settled; }
  void dispatch_event(qor_core::NodeId node, qor_core::TreeEvent event) override {
    events.emplace_back(node, std::move(event));
    log.push_back("event");
  }
  void drain_effects() override { log.push_back("drain"); }
  void focus(qor_core::NodeId node, bool take) override {
    log.push_back(take ? "focus" : "unfocus");
    focused.emplace_back(node, take);
  }
  std::vector<std::string> mounted_id_families() override { return families; }
  const qor_script::ElementIdCatalogResult& element_id_catalog() override { return catalog; }
  bool reduce_motion() override { return reduced_motion; }
  qor_script_protocol::Response measure_memory_usage(
      std::optional<std::uint64_t> limit_bytes) override {
    // Stored before the reply is made, so a custom memory_reply can look at the limit it is
    // answering.
    memory_limits.push_back(limit_bytes);
    return memory_reply();
  }

  std::map<std::string, FakeNode> nodes;
  bool installed = true;
  bool settled = true;
  bool reduced_motion = false;
  std::vector<std::string> families;
  qor_script::ElementIdCatalogResult catalog;
  std::function<void(std::string_view)> on_find;  // may throw, or add nodes
  std::function<qor_script_protocol::Response()> memory_reply = [] {
    qor_script_protocol::Response reply;
    reply.ok = true;
    return reply;
  };

  int finds = 0;
  std::vector<std::string> log;
  std::vector<std::pair<qor_core::NodeId, qor_core::TreeEvent>> events;
  std::vector<std::pair<qor_core::NodeId, bool>> focused;
  std::vector<std::optional<std::uint64_t>> memory_limits;

 private:
  const FakeNode* by_id(qor_core::NodeId node) const {
    // A linear scan, because the map is keyed by element id and not by NodeId.
    for (const auto& [name, n] : nodes) {
      if (n.id == node) return &n;
    }
    return nullptr;
  }
};

}  // namespace qor_script_test
