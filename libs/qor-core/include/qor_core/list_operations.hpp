#pragma once
// The core's side of lists: native list events turned from visible positions into row indices,
// first-visible reporting, the scripted swipe, delete and reorder with their refusal texts, and
// the entry points list pieces drive the tree's list operations through.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Selected index (6), activated row (7) and selected rows (10) of a sectioned list carry row
// indices afterwards; an event for a header or past the end is dropped (none).
std::optional<TreeEvent> translate_list_event(std::uint64_t node, TreeEvent event);
// Row indices of list events become row keys; none drops the event.
std::optional<TreeEvent> list_event_to_keys(std::uint64_t node, TreeEvent event);

// The native list's first visible position; dispatches "qor-list-first-visible" when the row
// it stands for differs from the last one reported (always on the first report).
void report_list_first_visible(NodeId node, std::uint64_t position);

qor::Expected<std::string> script_list_swipe(NodeId node, std::size_t row, bool trailing,
                                             std::size_t action,
                                             const std::optional<std::string>& expected_name);
// None on success, else the refusal text.
std::optional<std::string> script_list_delete(NodeId node, std::size_t row);
// The final row index, or the refusal text.
qor::Expected<std::size_t> script_list_reorder(NodeId node, std::size_t from, std::size_t to);

// A node's own reorder rules, asked in place of its source by script_list_reorder.
using ReorderOverride = qor::SharedFn<qor::Expected<std::size_t>(std::size_t, std::size_t)>;
void set_reorder_override(NodeId node, ReorderOverride rules);
// The same, answering the rules it replaces (none when the node had none).
ReorderOverride set_list_reorder_handler(NodeId list, ReorderOverride handler);

// The source bound to a tree-view node; none for any other node.
std::optional<SharedTreeSource> tree_source_of(NodeId node);
// Moves a tree view's row under `parent` (none: the top level) at `position` (none: the end).
// Fails with "no tree at this node", "tree is not movable" or "move denied by the guard".
qor::Expected<qor::Unit> move_tree_row(NodeId node, std::uint64_t row,
                                       std::optional<std::uint64_t> parent,
                                       std::optional<std::size_t> position);

// Entry points for list pieces.
void bind_list_rows(NodeId node, ListSource source);
void list_refresh_rows(NodeId node);
// The same when rows [at, at + removed) of the source were replaced by `added` rows.
void list_rows_changed(NodeId node, std::size_t at, std::size_t removed, std::size_t added);
void list_apply_index(NodeId node, std::uint64_t row);
void list_set_mode(NodeId node, std::uint8_t mode);

}  // namespace qor_core
