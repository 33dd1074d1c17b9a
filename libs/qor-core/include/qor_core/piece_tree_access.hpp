#pragma once
// The calls through which pieces, their effects and the content-fitted windows reach the tree.
// Only the forms that add something to the host operations live here (a translation, a check or
// several operations in one borrow); a single operation is a with_tree call of its own. Each is
// one with_tree use: the host operations run in one borrow, then the work they queued is flushed
// and the deferred closures run before the answer comes back (taken before the flush). Stale
// nodes are no error: queries give none, 0 or false.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Answers that translate what the tree gives.
// Whether the backend supports `capability` at all (its level is not unsupported).
bool capability_supported(Cap capability);
// Only the selected state; every other field empty.
void set_node_selected_state(NodeId node, SelectedState selected);
// A builder the tree can share, asked each time the node's context menu opens.
void set_node_context_menu(NodeId node, qor::UniqueFunction<std::vector<MenuItem>()> build);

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
// Retitles the native window that shows the window root `window`; nothing without one.
void set_window_title(NodeId window, std::string_view title);

// Detaches every child of `node`, one detach and flush at a time.
void clear_children(NodeId node);

// Adds "destructive-action" to the node's widget when `destructive`; false (changing nothing)
// when the node has no toolkit widget.
bool apply_destructive_style(NodeId node, bool destructive);

// Posts to the main loop a task that scrolls `node` to `target`, animated unless the user asked
// for reduced motion.
void post_scroll_to(NodeId node, ScrollTarget target);

}  // namespace qor_core
