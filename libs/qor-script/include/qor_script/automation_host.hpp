#pragma once
// What the step executor needs of the running program, as one table of operations: the tree
// queries and events, the reactive drain, the element-id catalog and the memory probe. The
// program's host works on this thread's tree; tests install a scripted one.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/expected.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_script_protocol/element_key.hpp"
#include "qor_script_protocol/gesture_input.hpp"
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

  // Gestures and input.
  virtual std::optional<std::string> node_kind(qor_core::NodeId node) = 0;
  virtual std::optional<qor_core::NodeId> focused_node() = 0;
  // The modifiers native input reports while automation acts; none clears the override.
  virtual void set_input_modifiers(std::optional<qor_script_protocol::InputModifiers> mods) = 0;
  // False when the node is no scroll node with a native view.
  virtual bool scroll_to(qor_core::NodeId node, const qor_core::ScrollTarget& target) = 0;
  // False when the node has no frame or no enclosing scroll node with a native view.
  virtual bool scroll_reveal(qor_core::NodeId node) = 0;
  // The text as typed input, then a text-changed event.
  virtual void type_text(qor_core::NodeId node, const std::string& text) = 0;
  // A picker's widget and snapshot show option `index`, as after a choice made on the widget.
  virtual void show_picker_option(qor_core::NodeId node, std::uint64_t index) = 0;

  // Lists, trees and undo. Every refusal is the service's own text.
  virtual std::optional<std::string> list_reorder(qor_core::NodeId node, std::size_t from,
                                                  std::size_t to) = 0;
  virtual std::optional<std::string> list_delete(qor_core::NodeId node, std::size_t row) = 0;
  virtual std::optional<std::string> list_swipe(qor_core::NodeId node, std::size_t row,
                                                bool trailing, std::size_t action,
                                                const std::optional<std::string>& label) = 0;
  // False when no undo history is installed; otherwise it has stepped.
  virtual bool run_undo_hook(bool redo) = 0;
  virtual bool is_tree_view(qor_core::NodeId node) = 0;
  // The row a tree view knows by `key`.
  virtual std::optional<std::uint64_t> tree_row(qor_core::NodeId node, const std::string& key) = 0;
  virtual std::optional<std::string> move_tree_row(qor_core::NodeId node, std::uint64_t row,
                                                   std::optional<std::uint64_t> parent,
                                                   std::optional<std::size_t> position) = 0;

  // Menus, toolbar and piece operations.
  // The entries of the node's context menu at (0, 0); none when the node has no menu.
  virtual std::optional<std::vector<qor_core::MenuItem>> context_menu_items(
      qor_core::NodeId node) = 0;
  virtual std::vector<qor_core::MenuItem> application_menu_items() = 0;
  virtual void menu_activate(qor_core::CommandId command) = 0;
  virtual qor_core::StandardCommandIds standard_command_ids() = 0;
  virtual std::vector<qor_core::ItemSpec> toolbar_items() = 0;
  virtual void toolbar_activate(qor_core::CommandId command,
                                const qor_core::ToolbarEvent& event) = 0;
  // A text event shows the text in the item's native entry first.
  virtual void script_toolbar_activate(qor_core::CommandId command,
                                       const qor_core::ToolbarEvent& event) = 0;
  // The search node of the current window's navigation surface.
  virtual std::optional<qor_core::NodeId> window_search_node() = 0;
  // False, dropping `reply`, when no operation of that name is registered for the node's kind.
  virtual bool call_piece_op(qor_core::NodeId node, std::string_view name, std::string_view payload,
                             qor_core::PieceReply reply) = 0;

  // What the assertions read.
  // What the backend reads off the node's native widget; none without a widget.
  virtual std::optional<qor_core::NativeInspection> inspect_widget(qor_core::NodeId node) = 0;
  // Every node with an element id and a native widget, in node order.
  virtual std::vector<qor_core::ElementReport> all_nodes() = 0;
  // What the program opened and announced while capture is on; empty otherwise.
  virtual std::vector<std::string> opened_urls() = 0;
  virtual std::vector<std::string> announcements() = 0;
  // Piece kinds shown as placeholders, sorted; read afresh on every call.
  virtual std::vector<std::string> missing_renderer_kinds() = 0;

  // Windows and navigation.
  // The root of the open window registered under `key`.
  virtual std::optional<qor_core::NodeId> window_by_key(std::string_view key) = 0;
  // The main window's root while its window record exists.
  virtual std::optional<qor_core::NodeId> main_window() = 0;
  virtual void request_window_close(qor_core::NodeId root) = 0;
  // True when a navigation entry or route handler took the route.
  virtual bool open_route(std::string_view route) = 0;
  // Handled later by a main-loop task; an empty text is ignored.
  virtual void queue_open_url(std::string_view url) = 0;
  // The host's own back navigation; true when it went back.
  virtual bool native_back() = 0;
  // Offers a back step to the navigation entries; true when one took it.
  virtual bool script_nav_back() = 0;
  // None while no navigation entry is registered.
  virtual std::optional<std::string> nav_state_key() = 0;

  // Presentations.
  // The refusal text when the mode cannot change now.
  virtual std::optional<std::string> set_dialog_mode(bool scripted) = 0;
  // The oldest presentation waiting for an answer: its number and title.
  virtual std::optional<std::pair<std::uint64_t, std::string>> oldest_presentation() = 0;
  // False when the presentation no longer waits.
  virtual bool respond_to_dialog(std::uint64_t presentation,
                                 qor_core::PresentationAnswer answer) = 0;

  // Size classes of the root window.
  // None while the root window's classes are unknown.
  virtual std::optional<qor_core::SizeClass> window_size_classes() = 0;
  virtual void force_size_class(std::uint8_t height_class, std::uint8_t width_class) = 0;
  virtual void clear_forced_size_class() = 0;

  // Pixels and captures.
  virtual qor_core::SupportLevel capability_support(qor_core::Cap capability) = 0;
  // False while some part of the interface still has a frame to render.
  virtual bool host_readiness() = 0;
  // The first window's root; the main window of the captures.
  virtual qor_core::NodeId root_window() = 0;
  // The root of the window the node is shown in.
  virtual std::optional<qor_core::NodeId> window_of(qor_core::NodeId node) = 0;
  // Arms, or reads, the render checkpoint `capture` of the window (none: the main window).
  virtual qor::Expected<qor_core::CaptureValue> request_capture(
      std::optional<qor_core::NodeId> window_root, std::uint32_t capture) = 0;
  // PNG bytes of the window at `window_root`.
  virtual qor::Expected<qor_core::Bytes> capture_window(qor_core::NodeId window_root) = 0;
  // The main window's capture insets; none when the capture holds only its content.
  virtual std::optional<std::array<double, 4>> capture_insets() = 0;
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
