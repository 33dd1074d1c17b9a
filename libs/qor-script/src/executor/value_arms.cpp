// set_value, toggle, activate and select: the event a control's own input would send, handed to
// the node so that its handlers run as for native input.
#include <fmt/format.h>

#include "executor/arms.hpp"

namespace qor_script::arms {
namespace {

using qor_core::TreeEvent;

Response reply_of(const StepResult<qor::Unit>& sent) {
  return sent ? plain_success() : sent.error();
}

}  // namespace

Response set_value(AutomationHost& host, const step::SetValue& set) {
  StepResult<qor::Unit> changed =
      resolve_and_dispatch(host, set.id, TreeEvent::ValueChanged{set.value});
  if (!changed) return changed.error();
  return reply_of(resolve_and_dispatch(host, set.id, TreeEvent::ValueCommitted{set.value}));
}

Response toggle(AutomationHost& host, const step::Toggle& toggle) {
  bool wanted = false;
  if (toggle.value) {
    wanted = *toggle.value;
  } else {
    StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, toggle.id);
    if (!snapshot) return snapshot.error();
    wanted = !snapshot.value().on;
  }
  return reply_of(resolve_and_dispatch(host, toggle.id, TreeEvent::Toggled{wanted}));
}

Response activate(AutomationHost& host, const step::Activate& activate) {
  return reply_of(resolve_and_dispatch(host, activate.id, TreeEvent::RowActivated{activate.index}));
}

Response select(AutomationHost& host, const step::Select& select) {
  StepResult<qor_core::NodeId> node = resolve_node(host, select.id);
  if (!node) return node.error();
  StepResult<qor_core::NodeSnapshot> snapshot = resolve_snapshot(host, select.id);
  if (!snapshot) return snapshot.error();
  // A picker's options bound the index; a list's index goes to its handlers unchecked.
  if (host.node_kind(node.value()) == "qor.picker") {
    const std::size_t count = snapshot.value().options.size();
    if (select.index < 0 || static_cast<std::uint64_t>(select.index) >= count) {
      return failure_reply(fmt::format("select {}: index {} is out of range for {} options",
                                       quote_text(select.id), select.index, count),
                           false);
    }
    // The step acts for the user's choice on the widget, which shows it before the event.
    host.show_picker_option(node.value(), static_cast<std::uint64_t>(select.index));
  }
  return reply_of(resolve_and_dispatch(
      host, select.id, TreeEvent::Selected{static_cast<std::uint64_t>(select.index)}));
}

}  // namespace qor_script::arms
