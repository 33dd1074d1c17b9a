#pragma once
// What the step executor needs of the running program, as one table of operations: the tree
// queries and events, the reactive drain, the element-id catalog and the memory probe. The
// program's host works on this thread's tree; tests install a scripted one.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_script_protocol/element_key.hpp"
#include "qor_script_protocol/response.hpp"

namespace qor_script {

// The declared element-id families, or the text of the conflict that stopped building them.
using ElementIdCatalogResult = qor::Expected<qor_script_protocol::ElementIdCatalog>;

// Main thread only. Every operation is one use of the tree (or none); none holds it across
// another.
class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  // Whether a tree is installed on this thread (also while it is in use).
  virtual bool tree_installed() = 0;
  // The node whose element id is exactly `id`, the window in front first.
  virtual std::optional<qor_core::NodeId> find_by_element_id(std::string_view id) = 0;
  virtual std::optional<qor_core::NodeSnapshot> node_snapshot(qor_core::NodeId node) = 0;
  // The node's layout frame; pending tree work is flushed and deferred tasks run before the
  // answer comes back.
  virtual std::optional<qor_core::Rect> frame(qor_core::NodeId node) = 0;
  virtual bool transitions_settled() = 0;
  // Delivers the event as native input would, its handlers run before it returns.
  virtual void dispatch_event(qor_core::NodeId node, qor_core::TreeEvent event) = 0;
  // Runs the pending reactive effects of this thread.
  virtual void drain_effects() = 0;
  // True gives the node keyboard focus; false clears the focus of its window.
  virtual void focus(qor_core::NodeId node, bool take) = 0;
  // The families of the element ids the tree has recorded, each once, in byte order.
  virtual std::vector<std::string> mounted_id_families() = 0;
  virtual const ElementIdCatalogResult& element_id_catalog() = 0;
  virtual bool reduce_motion() = 0;
  // The "memory_usage" answer for an optional limit in bytes.
  virtual qor_script_protocol::Response measure_memory_usage(
      std::optional<std::uint64_t> limit_bytes) = 0;
};

// The host over this thread's tree and the process's services.
AutomationHost& tree_automation_host();

// The host the steps of this thread run against: the installed one, else the tree host.
AutomationHost& automation_host();

// Makes `host` this thread's host (none: back to the tree host); returns the one it replaces.
std::unique_ptr<AutomationHost> install_automation_host(std::unique_ptr<AutomationHost> host);

// The family of an element id: the text before its first single ":" (a ":" not followed by
// another), or the whole id.
std::string element_id_family(std::string_view id);

}  // namespace qor_script
