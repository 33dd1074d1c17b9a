// reorder, delete_row, swipe_row, undo, redo, expand and tree_move: the list, tree and undo
// services apply the change after asking their guards. A refusal of a service is final; a tree
// row that is not there yet may still come.
#include <fmt/format.h>

#include "executor/arms.hpp"

namespace qor_script::arms {

using qor_core::NodeId;

// Looks the node up, then lets the host do the move. The host answers with a refusal text, and an
// empty optional counts as success. A failed lookup is returned as it is, before the host is
// asked.
Response reorder(AutomationHost& host, const step::Reorder& reorder) {
  StepResult<NodeId> node = resolve_node(host, reorder.id);
  if (!node) return node.error();
  if (std::optional<std::string> refused =
          host.list_reorder(node.value(), reorder.from, reorder.to)) {
    // The last argument says whether trying again could help. Here it is false, because the host
    // has already decided.
    return failure_reply(fmt::format("reorder {} {}->{}: {}", quote_text(reorder.id), reorder.from,
                                     reorder.to, *refused),
                         false);
  }
  return plain_success();
}

// Works as reorder does, with del.row handed on unchecked, so judging the row is up to the host.
Response delete_row(AutomationHost& host, const step::DeleteRow& del) {
  StepResult<NodeId> node = resolve_node(host, del.id);
  if (!node) return node.error();
  if (std::optional<std::string> refused = host.list_delete(node.value(), del.row)) {
    return failure_reply(fmt::format("delete_row {} {}: {}", quote_text(del.id), del.row, *refused),
                         false);
  }
  return plain_success();
}

Response swipe_row(AutomationHost& host, const step::SwipeRow& swipe) {
  StepResult<NodeId> node = resolve_node(host, swipe.id);
  if (!node) return node.error();
  // Trailing is the default. Other words are refused here because the call below reduces the edge
  // to a bool, where a text such as "left" would pass for leading.
  const std::string edge = swipe.edge.value_or("trailing");
  if (edge != "trailing" && edge != "leading") {
    return failure_reply(fmt::format("swipe_row {}: edge {} (leading|trailing)",
                                     quote_text(swipe.id), quote_text(edge)),
                         false);
  }
  // A given label wins over the key. The key is localized with null arguments, so no placeholders
  // are filled in, and with neither member the host gets an empty label.
  std::optional<std::string> label = swipe.label;
  if (!label && swipe.key) label = key_to_text(*swipe.key, nullptr);
  if (std::optional<std::string> refused =
          host.list_swipe(node.value(), swipe.row, edge == "trailing", swipe.action, label)) {
    return failure_reply(
        fmt::format("swipe_row {} {}: {}", quote_text(swipe.id), swipe.row, *refused), false);
  }
  return plain_success();
}

// Serves both directions; the flag alone tells them apart. A false result of the hook is final and
// read as a missing undo stack.
Response undo_redo(AutomationHost& host, bool redo) {
  if (!host.run_undo_hook(redo)) return failure_reply("no undo stack installed", false);
  // Drained after the hook and before the reply, so that success is not reported ahead of effects
  // the hook left pending.
  host.drain_effects();
  return plain_success();
}

Response expand(AutomationHost& host, const step::Expand& expand) {
  StepResult<NodeId> node = resolve_node(host, expand.id);
  if (!node) return node.error();
  // Tested before the row lookup to keep two cases apart: a node without a tree is final, a
  // missing row may be retried.
  if (!host.is_tree_view(node.value())) {
    return failure_reply(fmt::format("expand {}: no tree at this node", quote_text(expand.id)),
                         false);
  }
  const std::optional<std::uint64_t> row = host.tree_row(node.value(), expand.row);
  if (!row) {
    return failure_reply(
        fmt::format("expand {}: no row {}", quote_text(expand.id), quote_text(expand.row)), true);
  }
  // The row goes out as a tree event addressed by element id, not by the node found above. The
  // event carries the wanted state instead of a toggle, so the same step opens and closes rows.
  StepResult<qor::Unit> sent = resolve_and_dispatch(
      host, expand.id, qor_core::TreeEvent::RowExpanded{*row, expand.expanded});
  return sent ? plain_success() : sent.error();
}

// Turns the names of the row and its parent into row numbers first, so the host is asked to move
// only when both are known.
Response tree_move(AutomationHost& host, const step::TreeMove& move) {
  StepResult<NodeId> node = resolve_node(host, move.id);
  if (!node) return node.error();
  const std::string id = quote_text(move.id);
  if (!host.is_tree_view(node.value())) {
    return failure_reply(fmt::format("tree_move {}: no tree at this node", id), false);
  }
  const std::optional<std::uint64_t> row = host.tree_row(node.value(), move.row);
  if (!row) {
    return failure_reply(fmt::format("tree_move {}: no row {}", id, quote_text(move.row)), true);
  }
  // An empty parent means that the step named none. A named parent that is not found ends the
  // step, since handing it on empty would ask for a different move.
  std::optional<std::uint64_t> parent;
  if (move.parent) {
    parent = host.tree_row(node.value(), *move.parent);
    if (!parent) {
      return failure_reply(
          fmt::format("tree_move {}: no parent row {}", id, quote_text(*move.parent)), true);
    }
  }
  std::optional<std::size_t> position;
  if (move.index) position = static_cast<std::size_t>(*move.index);
  if (std::optional<std::string> refused =
          host.move_tree_row(node.value(), *row, parent, position)) {
    return failure_reply(fmt::format("tree_move {} {}: {}", id, quote_text(move.row), *refused),
                         false);
  }
  return plain_success();
}

}  // namespace qor_script::arms
