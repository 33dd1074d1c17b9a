// The automation host of the running program: this thread's tree through the core's access
// calls, the reactive drain, the declared element ids and the memory probe.
#include <algorithm>
#include <utility>

#include "executor/executor.hpp"
#include "memory/memory_usage.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/service_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_reactive/drain.hpp"

namespace qor_script {
namespace {

class TreeAutomationHost final : public AutomationHost {
 public:
  bool tree_installed() override { return qor_core::tree_available(); }
  std::optional<qor_core::NodeId> find_by_element_id(std::string_view id) override {
    return qor_core::find_node_by_element_id(id);
  }
  std::optional<qor_core::NodeSnapshot> node_snapshot(qor_core::NodeId node) override {
    return qor_core::node_snapshot_of(node);
  }
  std::optional<qor_core::Rect> frame(qor_core::NodeId node) override {
    return qor_core::node_frame(node);
  }
  bool transitions_settled() override { return qor_core::ui_transitions_settled(); }
  void dispatch_event(qor_core::NodeId node, qor_core::TreeEvent event) override {
    qor_core::dispatch_event(node.bits(), std::move(event));
  }
  void drain_effects() override { qor_reactive::drain_effects(); }
  void focus(qor_core::NodeId node, bool take) override { qor_core::focus_node(node, take); }
  std::vector<std::string> mounted_id_families() override {
    std::vector<std::string> families;
    for (const std::string& id : qor_core::tree_element_ids()) {
      families.push_back(element_id_family(id));
    }
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
  }
  const ElementIdCatalogResult& element_id_catalog() override {
    return qor_script::element_id_catalog();
  }
  bool reduce_motion() override { return qor_core::reduce_motion(); }
  qor_script_protocol::Response measure_memory_usage(
      std::optional<std::uint64_t> limit_bytes) override {
    return qor_script::measure_memory_usage(limit_bytes);
  }
};

}  // namespace

AutomationHost& tree_automation_host() {
  // Stateless and never destroyed, so any thread's late use stays defined.
  static TreeAutomationHost& host = *new TreeAutomationHost;
  return host;
}

std::string element_id_family(std::string_view id) {
  for (std::size_t at = 0; at < id.size(); ++at) {
    if (id[at] != ':') continue;
    if (at + 1 < id.size() && id[at + 1] == ':') {
      ++at;  // "::" belongs to the family, as in "qor::search"
      continue;
    }
    return std::string(id.substr(0, at));
  }
  return std::string(id);
}

}  // namespace qor_script
