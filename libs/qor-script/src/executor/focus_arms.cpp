// focus and assert_focused. The tree marks the focused node and its ancestors, so a container
// around the focused control counts as focused.
#include <fmt/format.h>

#include "executor/arms.hpp"

namespace qor_script::arms {

Response focus(AutomationHost& host, const step::Focus& focus) {
  StepResult<qor_core::NodeId> node = resolve_node(host, focus.id);
  if (!node) return node.error();
  host.focus(node.value(), focus.focused.value_or(true));
  host.drain_effects();
  return plain_success();
}

Response assert_focused(AutomationHost& host, const step::AssertFocused& expected) {
  const bool wanted = expected.focused.value_or(true);
  StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, expected.id);
  if (!snapshot) return snapshot.error();
  const bool found = snapshot.value().focused;
  if (found == wanted) return plain_success();
  return failure_reply(fmt::format("{}: expected focused={}, found focused={}",
                                   quote_text(expected.id), wanted, found),
                       true);
}

}  // namespace qor_script::arms
