#pragma once
// The calls through which pieces, their effects and the content-fitted windows reach the tree.
// Each is one with_tree use: the host operations run in one borrow, then the work they queued is
// flushed and the deferred closures run before the answer comes back (taken before the flush).
// Stale nodes are no error: queries give none, 0 or false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Single operations.
void update_node_props(NodeId node, qor::AnyRef update, bool relayout);
void detach_node(NodeId node);
std::optional<NodeId> first_child_of(NodeId node);
std::size_t child_count_of(NodeId node);
bool tree_contains(NodeId node);
// Whether the node is live (it has a kind).
bool node_has_kind(NodeId node);
std::optional<Rect> node_frame(NodeId node);
// The support level of `capability`: 0 supported, 1, 2 unsupported.
std::uint8_t backend_supports(std::uint8_t capability);
bool capability_supported(std::uint8_t capability);
void set_node_element_id(NodeId node, std::string id);
void set_node_accessibility(NodeId node, const AccessibilityInfo& partial);
// Only the selected tri-state (2: not set); every other field empty.
void set_node_selected_state(NodeId node, std::uint8_t selected);
void link_tree_nodes(NodeId inner, NodeId outer);
void enable_tap(NodeId node);
void mark_node_tweaked(NodeId node);
void copy_node_layout_flag(NodeId target, NodeId source);
void secure_text_field(NodeId node, qor::AnyRef options);
void set_node_selected(NodeId node, bool has_index, std::int64_t index);
void set_node_opacity(NodeId node, double opacity);
void set_node_canvas_items(NodeId node, const std::vector<CanvasItem>& items);
void set_node_context_menu(NodeId node, qor::UniqueFunction<std::vector<MenuItem>()> build);
void set_tree_row_expanded_by_id(NodeId node, std::uint64_t row, bool expanded);
void select_tree_rows_by_id(NodeId node, std::vector<std::uint64_t> rows);
WindowOpening open_tree_window(qor::AnyRef description, bool transient);

// Several operations in one borrow, one flush.
// update (relayout false), request_layout, commit_layout.
void update_props_and_relayout(NodeId node, qor::AnyRef update);
void detach_and_relayout(NodeId node);
// The layout waits for the next commit.
void detach_and_request_layout(NodeId node);
void relayout();
void remeasure_and_relayout(NodeId node);
// y + height of the node's first child's frame; 0 without a child or frame.
double first_child_bottom(NodeId node);
// New default size of the window, laid out before the call returns.
void set_window_content_size(NodeId window, double width, double height);

// Detaches every child of `node`, one detach and flush at a time.
void clear_children(NodeId node);

// Adds "destructive-action" to the node's widget when `destructive`; false (changing nothing)
// when the node has no toolkit widget.
bool apply_destructive_style(NodeId node, bool destructive);

// Posts to the main loop a task that scrolls `node` to `target`, animated unless the user asked
// for reduced motion.
void post_scroll_to(NodeId node, ScrollTarget target);

}  // namespace qor_core
