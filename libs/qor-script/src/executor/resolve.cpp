// From the element id a step names to its node, snapshot or frame, with the common failures.
// Ids are compared byte for byte with the ids on nodes; nothing here decodes them.
#include <fmt/format.h>

#include <utility>

#include "executor/executor.hpp"

namespace qor_script {

StepResult<qor_core::NodeId> resolve_node(AutomationHost& host, std::string_view id) {
  if (std::optional<qor_core::NodeId> node = host.find_by_element_id(id)) return *node;
  return StepResult<qor_core::NodeId>::failure(
      failure_reply(fmt::format("no element {}", quote_text(id)), true));
}

StepResult<qor::Unit> resolve_and_dispatch(AutomationHost& host, std::string_view id,
                                           qor_core::TreeEvent event) {
  StepResult<qor_core::NodeId> node = resolve_node(host, id);
  if (!node) return StepResult<qor::Unit>::failure(node.error());
  host.dispatch_event(node.value(), std::move(event));
  host.drain_effects();
  return qor::Unit{};
}

StepResult<qor_core::NodeSnapshot> resolve_snapshot(AutomationHost& host, std::string_view id) {
  StepResult<qor_core::NodeId> node = resolve_node(host, id);
  if (!node) return StepResult<qor_core::NodeSnapshot>::failure(node.error());
  if (std::optional<qor_core::NodeSnapshot> snapshot = host.node_snapshot(node.value())) {
    return std::move(*snapshot);
  }
  return StepResult<qor_core::NodeSnapshot>::failure(failure_reply("element vanished", true));
}

StepResult<qor::Unit> require_visible_frame(AutomationHost& host, std::string_view id) {
  StepResult<qor_core::NodeId> node = resolve_node(host, id);
  if (!node) return StepResult<qor::Unit>::failure(node.error());
  const std::optional<qor_core::Rect> frame = host.frame(node.value());
  // NaN sizes are not visible either: the comparisons are false for them.
  if (frame && frame->width > 0 && frame->height > 0) return qor::Unit{};
  return StepResult<qor::Unit>::failure(
      failure_reply(fmt::format("{} has no visible frame", quote_text(id)), true));
}

StepResult<qor::Unit> settle_check(AutomationHost& host) {
  host.drain_effects();
  if (host.transitions_settled()) return qor::Unit{};
  return StepResult<qor::Unit>::failure(failure_reply("ui transitions still settling", true));
}

}  // namespace qor_script
