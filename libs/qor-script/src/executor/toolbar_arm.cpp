// toolbar: a bar item found by id runs its command with the event its native widget would
// report; "qor::search" falls back to the navigation surface's search node.
#include <fmt/format.h>

#include <variant>

#include "executor/arms.hpp"

namespace qor_script::arms {
namespace {

using qor_core::ItemSpec;
using qor_core::TreeEvent;

// A step passes a chain of checks before anything is sent: the item must exist, be enabled, carry
// a non-zero command and have the value its kind needs, so a refused step activates nothing. For a
// picker the index alone counts; otherwise text wins over `on`, and with neither the item gets a
// plain press. Each path that sends something drains the effects before it reports success. Only a
// missing item gives a retryable failure.
Response search_on_navigation_surface(AutomationHost& host, qor_core::NodeId node,
                                      const std::optional<std::string>& text, bool submit) {
  if (!text) {
    return failure_reply(
        "toolbar: qor::search rides the navigation surface here, which takes text (or key) only",
        false);
  }
  // The change goes out before the submission, with the same text, and one drain serves both.
  host.dispatch_event(node, TreeEvent::SearchChanged{*text});
  if (submit) host.dispatch_event(node, TreeEvent::SearchSubmitted{*text});
  host.drain_effects();
  return plain_success();
}

}  // namespace

Response toolbar(AutomationHost& host, const step::Toolbar& bar) {
  std::optional<std::string> text = bar.text;
  // A key replaces the step's text when both are given; absent args are passed on as null.
  if (bar.key) text = key_to_text(*bar.key, bar.args.value_or(nullptr));
  // `item` points into this local vector, which must stay alive and unchanged until the last use
  // of it.
  const std::vector<ItemSpec> items = host.toolbar_items();
  const ItemSpec* item = nullptr;
  for (const ItemSpec& candidate : items) {
    if (candidate.id == bar.item) {
      item = &candidate;
      break;
    }
  }
  const std::string name = quote_text(bar.item);
  if (item == nullptr) {
    if (bar.item == "qor::search") {
      if (std::optional<qor_core::NodeId> search = host.window_search_node()) {
        return search_on_navigation_surface(host, *search, text, bar.submit);
      }
    }
    return failure_reply(fmt::format("toolbar: no item {}", name), true);
  }
  if (!item->enabled) return failure_reply(fmt::format("toolbar: {} is disabled", name), false);
  const qor_core::CommandId command = item->command;
  if (command == 0) return failure_reply(fmt::format("toolbar: {} has no command", name), false);
  if (const auto* picker = std::get_if<qor_core::item::Picker>(&item->kind)) {
    if (!bar.index) {
      return failure_reply(fmt::format("toolbar: {} is segmented — say `index: <n>`", name), false);
    }
    // Indices count from 0: with 3 segments, 2 is accepted and 3 is refused.
    if (*bar.index >= picker->options.size()) {
      return failure_reply(fmt::format("toolbar: {} has {} segments, asked for {}", name,
                                       picker->options.size(), *bar.index),
                           false);
    }
    host.toolbar_activate(command, qor_core::ToolbarEvent(static_cast<double>(*bar.index)));
    host.drain_effects();
    return plain_success();
  }
  // A toggle given text gets past this check and takes the text branch below, even if `on` is set
  // too.
  if (std::holds_alternative<qor_core::item::Toggle>(item->kind) && !bar.on && !text) {
    return failure_reply(
        fmt::format("toolbar: {} is a toggle — say `on: true` or `on: false`", name), false);
  }
  if (!text && bar.submit) {
    return failure_reply(fmt::format("toolbar: submitting {} needs `text:` (or `key:`)", name),
                         false);
  }
  if (text) {
    host.script_toolbar_activate(command, qor_core::ToolbarEvent(*text));
    if (bar.submit) {
      // Lets the effects of the new text run before the submission arrives.
      host.drain_effects();
      host.toolbar_activate(command,
                            qor_core::ToolbarEvent(qor_core::toolbar_action::Submitted{*text}));
    }
  } else if (bar.on) {
    host.toolbar_activate(command, qor_core::ToolbarEvent(*bar.on));
  } else {
    host.menu_activate(command);  // a plain press
  }
  host.drain_effects();
  return plain_success();
}

}  // namespace qor_script::arms
