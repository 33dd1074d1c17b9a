#pragma once
// The element tree: one per UI thread, reached only through with_tree (tree_access.hpp). Its
// member functions are the host operations, in their fixed order; a stale key never changes the
// tree, and queries on it give their neutral answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/lifecycle.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/scroll_target.hpp"
#include "qor_core/theme.hpp"
#include "qor_core/toolbar_item_records.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/undo_menu_state.hpp"
#include "qor_core/window_opening.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_core {

struct TreeData;

class Tree {
 public:
  // A tree whose root (index 1, version 1, kind "qor.container") carries `content` and whose one
  // window has the given size.
  Tree(std::unique_ptr<Backend> backend, GRef<GObject> content, double width, double height);
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The native toolkit, for the operations the tree adds nothing to.
  Backend& backend() noexcept;

  // 0
  NodeId create_node(std::string_view kind, qor::AnyRef props, SharedLayout layout,
                     const LayoutHints& hints, bool native, bool boundary,
                     qor_reactive::OwnerKey owner);
  // 1-9: structure.
  NodeId append_child(NodeId parent, NodeId child);
  bool reparent(NodeId node, NodeId new_parent);
  NodeId insert_child(NodeId parent, NodeId child, std::size_t index);
  void set_children(NodeId parent, std::vector<NodeId> children);
  void detach(NodeId node);
  // 10-14
  bool contains(NodeId node) const;
  // 15-20: handlers, listeners, links.
  void add_handler(NodeId node, NodeHandler handler);
  std::vector<NodeHandler> handlers(NodeId node) const;
  std::optional<NodeId> native_view_under(NodeId node) const;
  std::vector<NodeId> ancestors(NodeId node) const;
  std::optional<NodeId> listener_for(NodeId node, GestureKind kind) const;
  void link_nodes(NodeId from, NodeId to);
  // 21-24
  void set_element_id(NodeId node, std::string text);
  std::vector<std::string> element_ids() const;
  void set_layout_hints(NodeId node, std::uint64_t packed);
  void copy_layout_flag(NodeId target, NodeId source);
  // 25-32: accessibility, focus, recorded state.
  void set_accessibility(NodeId node, const AccessibilityInfo& partial);
  void enable_gestures(NodeId node, GestureKind kind);
  void focus(NodeId node, bool take);
  void set_focusable(NodeId node, bool focusable);
  void set_focused(NodeId node, bool focused);
  void set_selected(NodeId node, bool has_index, std::int64_t index);
  void set_text_and_value(NodeId node, std::string text, double value);
  // 33-38: menus, header items, toolbars, scrolling.
  void set_menu_bar(std::vector<MenuItem> items);
  void context_menu(NodeId node, std::vector<MenuItem> items);
  bool set_header_items(NodeId window_root, std::vector<ToolbarOp> items);
  bool update_toolbar_items(NodeId node, ItemSpecList items);
  // True when the window has a native widget whose bar took the patch.
  bool patch_toolbar_item(NodeId window_root, const ItemPatch& patch);
  bool scroll_to(NodeId node, const ScrollTarget& target, bool animate);
  bool scroll_reveal(NodeId node, bool animate);
  // 39-49: props and native view operations.
  void update_props(NodeId node, qor::AnyRef update, bool relayout);
  void set_canvas_items(NodeId node, std::vector<CanvasItem> items);
  TickGuard add_tick_callback(NodeId node, qor::UniqueFunction<void(const FrameInfo&)> callback);
  void set_transition(NodeId node, std::optional<Transition> transition);
  void set_opacity(NodeId node, double opacity);
  void animate_frame(NodeId node, Rect target);
  void selectable(NodeId node, bool selectable);
  void secure(NodeId node, const TextEntryOptions& options);
  void set_cursor(NodeId node, const Cursor& cursor);
  void window_drag_region(NodeId node, bool region);
  void mark_tweaked(NodeId node);
  // 50-55: layout.
  bool mark_needs_layout(NodeId node);
  void request_layout();
  bool invalidate_layout();
  void commit_layout();
  Size set_root_size(double width, double height);
  // The navigation state text after each navigation change. Dropped: a GTK window keeps no
  // navigation of its own to restore it into, and the navigation keeps its own state.
  void note_nav_state(std::string_view state);
  // 56-67: queries.
  std::size_t child_count(NodeId node) const;
  std::optional<NodeId> first_child(NodeId node) const;
  std::optional<NodeId> parent(NodeId node) const;
  std::optional<std::string_view> kind(NodeId node) const;
  std::optional<std::string> element_id(NodeId node) const;
  std::optional<GRef<GObject>> native_handle(NodeId node) const;
  std::optional<Rect> frame(NodeId node) const;
  std::optional<NodeSnapshot> node_snapshot(NodeId node) const;
  std::optional<AccessibilityInfo> accessibility(NodeId node) const;
  std::optional<NativeInspection> inspect_native(NodeId node) const;
  std::vector<ElementReport> all_nodes() const;
  std::optional<NodeId> find_by_element_id(std::string_view id) const;
  // 68-85: platform, capture and images.
  // Shows or hides the sidebar (`first`) and the content column (`second`) of a navigation node
  // shown as a split; false for a node without widget or a widget that is no split.
  bool set_split_pane_visible(NodeId node, bool first, bool second);
  // Flips the sidebar of a navigation node shown as a split (the sidebar toggle's action).
  bool toggle_split_pane(NodeId node);
  // GTK has no navigation of its own to go back in: always false, so the caller pops its own
  // navigation stack.
  bool native_back();
  qor::Expected<CaptureValue> request_capture(std::optional<NodeId> window_root,
                                              std::uint32_t capture);
  // Always none: the window capture (capture_window) holds the window content alone, with no
  // frame or bar of the platform's around it to inset.
  std::optional<std::array<double, 4>> capture_insets();
  // Hands the bytes to the backend, which decodes them off the main thread within its caps and
  // answers with an ImageDecoded event to the window root (at once when it refuses them).
  void decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes);
  // Encodes the image under the request's handle; answered with an ImageEncoded event to the
  // window root (at once when there is no such image or the format cannot be written).
  void encode_image(std::uint64_t request, const ImageEncodeRequest& image);
  // What a decode or canvas render registered under `handle`; none for no such image.
  std::optional<ImageInfo> image_info(std::uint64_t handle);
  // PNG bytes of the whole native window of the main content, the frame drawn around it
  // included; "no window" without main content, "no window root" while it is in no window.
  qor::Expected<Bytes> capture_widget_window();
  // The font families the text system knows, and the laid-out size of a run of text.
  std::vector<std::string> font_families();
  Size measure_text(const TextRun& run);
  // Reports a pull past the top edge of a scroll node as its "pullrefresh:begin" event.
  void on_edge_overshot(NodeId node);
  // Always true: a native transition here only animates a widget toward the frame the tree has
  // already laid out, so what the tree answers about its nodes is settled when a change returns.
  bool transitions_settled();
  // 86-98: windows.
  NodeId root() const;
  // A new window root shown by the native window the backend builds for `description`; listed
  // at `size` (the description's) when opened, removed again when failed.
  WindowOpening open_window(const AppDescription& description, bool transient, Size size);
  bool adopt_window_widget(NodeId node, GRef<GObject> widget, double width, double height);
  void discard_window(NodeId root);
  Size set_window_size(NodeId root, double width, double height);
  Size set_default_size(NodeId root, double width, double height);
  Size add_window(NodeId root, double width, double height);
  void remove_window(NodeId root);
  void close_window(NodeId node);
  void present_window(NodeId node);
  void set_window_state(NodeId node, const WindowCommand& request);
  // 99-120: platform services.
  // The desktop launcher's menu. Dropped: a launcher's shortcuts on the Linux desktop are the
  // actions of the installed desktop file, which a running program cannot change.
  void set_launcher_shortcuts(std::vector<MenuItem> items);
  std::optional<Rect> native_window_frame(NodeId node);
  qor::Expected<Bytes> capture_window(NodeId node);
  void set_visible(NodeId node, bool visible);
  // Whether the node or one of its ancestors was hidden through `set_visible`: it keeps its
  // layout but shows nowhere.
  bool in_hidden_subtree(NodeId node) const;
  bool delivers_phase(LifecyclePhase phase) const;
  // Calls `callback` at once with no native handle and the three arguments: GTK code reaches its
  // widgets through the tree's own handles, so there is no further native object to lend.
  void run_native_callback(
      std::uint64_t a, std::uint64_t b, std::uint64_t c,
      qor::UniqueFunction<void(GObject* native, std::uint64_t, std::uint64_t, std::uint64_t)>
          callback);
  // 121-140: lists.
  void bind_list(NodeId node, ListSource source);
  // An existing cell comes back with its row handle; a new cell as its node only.
  std::optional<std::variant<std::pair<SharedRowHandle, NodeId>, NodeId>> acquire_list_cell(
      NodeId node, std::uint64_t item, GObject* widget, bool header);
  void register_list_cell(NodeId node, std::uint64_t item, NodeId cell,
                          qor_reactive::OwnerKey owner, SharedRowHandle row, bool header);
  void layout_list_row(NodeId node, std::uint64_t item);
  void set_list_row_width(NodeId node, std::uint64_t item, double width);
  double list_row_height(NodeId node, std::uint64_t item);
  std::vector<std::uint64_t> list_cell_keys(NodeId node) const;
  void release_list_row(NodeId node, std::uint64_t item);
  void remove_list_row(NodeId node, std::uint64_t item);
  void park_list_row_copy(NodeId node, std::uint64_t item);
  void refresh_list(NodeId node);
  bool set_list_rows(NodeId node, std::vector<std::array<std::uint64_t, 3>> rows);
  void list_scroll_to_end(NodeId node);
  void list_scroll_to_row(NodeId node, std::uint64_t row);
  bool select_list_rows(NodeId node, std::vector<std::uint64_t> rows);
  void set_list_mode(NodeId node, std::uint8_t mode);
  std::optional<SharedListSource> list_source(NodeId node) const;
  // Drops a cell node that was acquired but never registered: its row builder failed.
  void discard_cell(NodeId cell);
  // 141-153: tree views.
  void bind_tree(NodeId node, TreeSource source);
  std::optional<std::variant<std::pair<SharedRowHandle, NodeId>, NodeId>> acquire_tree_cell(
      NodeId node, std::uint64_t item, GObject* widget);
  void register_tree_cell(NodeId node, std::uint64_t item, NodeId cell,
                          qor_reactive::OwnerKey owner, SharedRowHandle row);
  void layout_tree_row(NodeId node, std::uint64_t item);
  void set_tree_row_width(NodeId node, std::uint64_t row, double width);
  void set_tree_row_size(NodeId node, std::uint64_t row, double width, double height);
  double tree_row_height(NodeId node, std::uint64_t row);
  std::vector<std::string> park_tree_row(NodeId node, std::uint64_t item);
  void reload_tree(NodeId node);
  void set_tree_row_expanded(NodeId node, std::uint64_t row, bool expanded);
  void select_tree_rows(NodeId node, std::vector<std::uint64_t> rows);
  void tree_scroll_to_row(NodeId node, std::uint64_t row);
  std::optional<SharedTreeSource> tree_source(NodeId node) const;
  // 154-157: drag and drop, context menus.
  void install_drag_source(NodeId node, DragPayloadProvider provider);
  void install_drop_target(NodeId node, DropTargetSpec target);
  void context_menu_fn(NodeId node, ContextMenuBuilder builder);
  ContextMenuBuilder context_menu_for(NodeId node) const;

  // The Edit menu's undo state. The native menus read their state from their actions, so the
  // tree only keeps the latest one.
  void set_undo_state(const UndoMenuState& state);

 private:
  // The records behind the operations, for the tree's own modules (tree/tree_data.hpp).
  friend TreeData& tree_data(Tree& tree) noexcept;
  friend const TreeData& tree_data(const Tree& tree) noexcept;

  std::unique_ptr<TreeData> data_;
};

// The installed tree as the thread's state holds it.
using TreeHost = Tree;

}  // namespace qor_core
