#pragma once
// The calls through which the core services and automation reach the tree: one with_tree use
// each, or try_with_tree where the native side can ask while the tree is in use. The try forms
// answer none (call nothing, flush nothing) while the tree is borrowed or not installed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"

namespace qor_core {

// Automation.
std::vector<std::string> tree_element_ids();
std::vector<ElementReport> all_node_reports();
std::optional<NodeId> find_node_by_element_id(std::string_view id);
std::optional<std::string> node_kind_of(NodeId node);
std::optional<NodeSnapshot> node_snapshot_of(NodeId node);
std::optional<WidgetInspection> inspect_node(NodeId node);
// The frame of the first window's root.
std::optional<Rect> main_window_frame();
ContextMenuBuilder context_menu_of(NodeId node);
std::optional<std::array<double, 4>> main_capture_insets();
qor::Expected<Bytes> capture_window_of(NodeId node);
qor::Expected<Bytes> capture_main_window_now();
// Arms a capture of the next painted frame of the window at `root`, or of the main window.
qor::Expected<CaptureValue> request_window_capture(NodeId root, std::uint32_t capture);
qor::Expected<CaptureValue> request_main_window_capture(std::uint32_t capture);
bool ui_transitions_settled();
// Automation never animates a scroll.
bool scroll_node_into_view(NodeId node);
bool scroll_node_to(NodeId node, const ScrollTarget& target);
bool go_back_natively();
void focus_node(NodeId node, bool take);

// Row drivers of native lists and tree views: 0 when the tree cannot answer now.
double list_row_height_now(NodeId list, std::uint64_t item);
double tree_row_height_now(NodeId tree, std::uint64_t row);

// Windows.
NodeId first_window_root();
// Lists a new window root at 0 × 0 until its size is set.
void add_window_root(NodeId root);
Size set_window_root_size(NodeId root, double width, double height);
// Takes the root out of the window list, then removes it with its subtree, in one borrow.
void remove_window_root(NodeId root);
// "Lay out now" is relayout() of piece_tree_access.hpp.

// Appearance.
std::optional<bool> try_is_dark();
std::optional<bool> try_reduce_motion();

}  // namespace qor_core
