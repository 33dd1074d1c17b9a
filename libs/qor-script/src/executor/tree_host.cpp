// The automation host of the running program: this thread's tree through the core's access
// calls, the reactive drain, the declared element ids and the memory probe.
#include <algorithm>
#include <utility>
#include <variant>

#include "executor/executor.hpp"
#include "memory/memory_usage.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/missing_renderers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/render_checkpoints.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/drain.hpp"

namespace qor_script {
namespace {

// Implements AutomationHost by forwarding to the core, so step code deals with one interface.
// Methods that need the tree enter with_tree, build a short-lived accessor such as TreeStructure
// inside it and return plain values; the others call free functions of the core. The class has no
// fields of its own. Several results are reshaped on the way: an empty or unknown answer becomes
// nullopt, and some Expected results become an optional error text, where nullopt means success.
// Sending an event and running its effects are separate calls, so a caller that dispatches must
// also drain.
class TreeAutomationHost final : public AutomationHost {
 public:
  bool tree_installed() override { return qor_core::tree_available(); }
  std::optional<qor_core::NodeId> find_by_element_id(std::string_view id) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeElementIds(tree).find_by_element_id(id);
    });
  }
  std::optional<qor_core::NodeSnapshot> node_snapshot(qor_core::NodeId node) override {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).node_snapshot(node); });
  }
  // The tree keeps a frame relative to the nearest ancestor with a widget; scripts measure from
  // the window's content. The nearest native ancestor whose widget tells where it lies in the
  // content gives the origin (a split's panes are placed by the toolkit, not by layout);
  // without one, the native ancestors' frames are added up to the window root. A node hidden
  // with its subtree (a page kept out of sight keeps its layout) has no frame to act on.
  std::optional<qor_core::Rect> frame(qor_core::NodeId node) override {
    // Only x and y are shifted on the way up; width and height stay as layout gave them. For
    // example, a node at (5, 5) under a native parent at (10, 20) that reports no bounds, itself
    // under a native ancestor with bounds at (100, 50), ends at (115, 75), and the climb stops
    // there.
    return qor_core::with_tree([&](qor_core::Tree& tree) -> std::optional<qor_core::Rect> {
      std::optional<qor_core::Rect> rect = qor_core::TreeLayout(tree).frame(node);
      // A hidden node gives the same answer as one without a frame, so require_visible_frame
      // reports both as a retryable "has no visible frame".
      if (!rect || qor_core::TreeLayout(tree).in_hidden_subtree(node)) return std::nullopt;
      // If the node is itself the root, the loop body never runs and its own frame is returned
      // unchanged.
      for (std::optional<qor_core::NodeId> up = qor_core::TreeStructure(tree).parent(node); up;
           up = qor_core::TreeStructure(tree).parent(*up)) {
        // Tested before the handle and the bounds, so that the root's own position is never added,
        // even when its widget reports one.
        if (!qor_core::TreeStructure(tree).parent(*up))
          break;  // the window root is the content's origin
        // Frames are already relative to the nearest ancestor with a widget, so adding the frame
        // of one without a widget would count its offset twice.
        if (!qor_core::TreeStructure(tree).native_handle(*up)) continue;
        const std::optional<qor_core::NativeInspection> native =
            qor_core::TreeStructure(tree).inspect_native(*up);
        // These bounds are measured from the content already, so the climb must end here; adding
        // further ancestors would shift the result too far.
        if (native && native->bounds) {
          rect->x += native->bounds->x;
          rect->y += native->bounds->y;
          break;
        }
        // Reached only when the widget does not tell its place. An ancestor without a frame adds
        // nothing, and the climb goes on.
        if (const std::optional<qor_core::Rect> offset = qor_core::TreeLayout(tree).frame(*up)) {
          rect->x += offset->x;
          rect->y += offset->y;
        }
      }
      return rect;
    });
  }
  // False makes settle_check and resize fail with a retryable reply, so the driver can ask again.
  bool transitions_settled() override {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeNodeProps(tree).transitions_settled(); });
  }
  void dispatch_event(qor_core::NodeId node, qor_core::TreeEvent event) override {
    qor_core::dispatch_event(node.bits(), std::move(event));
  }
  // resolve_and_dispatch calls this after each event. Code that calls dispatch_event directly has
  // to do the same before it relies on the outcome.
  void drain_effects() override { qor_reactive::drain_effects(); }
  void focus(qor_core::NodeId node, bool take) override {
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeAccessibility(tree).focus(node, take); });
  }
  // Reduces the ids in the tree to a sorted list of distinct families: "row:1", "row:2" and "save"
  // give "row" and "save". With no ids the list is empty.
  std::vector<std::string> mounted_id_families() override {
    std::vector<std::string> families;
    const std::vector<std::string> ids = qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeElementIds(tree).element_ids(); });
    for (const std::string& id : ids) {
      families.push_back(element_id_family(id));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
  }
  // Returns a reference, which id_catalog keeps while it builds its reply, so the result must
  // outlive this call.
  const ElementIdCatalogResult& element_id_catalog() override {
    return qor_script::element_id_catalog();
  }
  bool reduce_motion() override { return qor_core::reduce_motion(); }
  qor_script_protocol::Response measure_memory_usage(
      std::optional<std::uint64_t> limit_bytes) override {
    return qor_script::measure_memory_usage(limit_bytes);
  }

  std::optional<std::string> node_kind(qor_core::NodeId node) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) -> std::optional<std::string> {
      // The view is copied into a string inside the tree access, so the caller's text does not
      // depend on storage the tree may change later. An unknown node gives nullopt.
      if (std::optional<std::string_view> kind = qor_core::TreeStructure(tree).kind(node))
        return std::string(*kind);
      return std::nullopt;
    });
  }
  std::optional<qor_core::NodeId> focused_node() override {
    const qor_core::NodeId node = qor_core::focused_node();
    // Version 0 marks an id that names no node; it becomes nullopt here so that callers need not
    // know that convention.
    if (node.version == 0) return std::nullopt;
    return node;
  }
  void set_input_modifiers(std::optional<qor_script_protocol::InputModifiers> mods) override {
    // Lies outside the 0 and 1 used for a released and a pressed modifier. No modifiers at all
    // sends 2, 2, 2, whereas a set with only shift held sends 1, 0, 0: a false member is an
    // explicit "not pressed", not an unset one.
    constexpr std::uint8_t kUnset = 2;
    if (!mods) {
      qor_core::set_input_modifiers(kUnset, kUnset, kUnset);
      return;
    }
    qor_core::set_input_modifiers(mods->shift ? 1 : 0, mods->primary ? 1 : 0, mods->alt ? 1 : 0);
  }
  bool scroll_to(qor_core::NodeId node, const qor_core::ScrollTarget& target) override {
    // Automation never animates a scroll.
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeNodeProps(tree).scroll_to(node, target, false);
    });
  }
  bool scroll_reveal(qor_core::NodeId node) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeNodeProps(tree).scroll_reveal(node, false);
    });
  }
  void type_text(qor_core::NodeId node, const std::string& text) override {
    qor_core::script_type_text(node, text);
  }
  // Does not check the index. The select step compares it with the picker's option count first,
  // and calls this before it sends the Selected event.
  void show_picker_option(qor_core::NodeId node, std::uint64_t index) override {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          node, qor_core::PickerUpdate{qor_core::PickerUpdate::Selected{index}}, true);
    });
  }

  // Success is nullopt and a failure is its text, the reverse of the Expected it comes from. The
  // index inside a successful result is dropped.
  std::optional<std::string> list_reorder(qor_core::NodeId node, std::size_t from,
                                          std::size_t to) override {
    qor::Expected<std::size_t> moved = qor_core::script_list_reorder(node, from, to);
    if (moved) return std::nullopt;
    return moved.error();
  }
  std::optional<std::string> list_delete(qor_core::NodeId node, std::size_t row) override {
    return qor_core::script_list_delete(node, row);
  }
  // Follows list_reorder: nullopt is success, and the text that a successful swipe returns is not
  // passed on.
  std::optional<std::string> list_swipe(qor_core::NodeId node, std::size_t row, bool trailing,
                                        std::size_t action,
                                        const std::optional<std::string>& label) override {
    qor::Expected<std::string> pressed =
        qor_core::script_list_swipe(node, row, trailing, action, label);
    if (pressed) return std::nullopt;
    return pressed.error();
  }
  bool run_undo_hook(bool redo) override { return qor_core::invoke_undo_redo(redo); }
  bool is_tree_view(qor_core::NodeId node) override {
    const std::optional<qor_core::SharedTreeSource> source = qor_core::tree_source_of(node);
    // The optional may hold an empty source, so both layers are tested before the node counts as a
    // tree view.
    return source && *source;
  }
  std::optional<std::uint64_t> tree_row(qor_core::NodeId node, const std::string& key) override {
    const std::optional<qor_core::SharedTreeSource> source = qor_core::tree_source_of(node);
    // The order matters, since each test guards the dereference in the next. A node without a
    // source and a source without a label lookup both give nullopt; is_tree_view tells a caller
    // whether there is a source at all.
    if (!source || !*source || !(*source)->row_by_label) return std::nullopt;
    return (*(*source)->row_by_label)(key);
  }
  // As with list_reorder, nullopt means that the row was moved, and otherwise the text says why
  // not.
  std::optional<std::string> move_tree_row(qor_core::NodeId node, std::uint64_t row,
                                           std::optional<std::uint64_t> parent,
                                           std::optional<std::size_t> position) override {
    qor::Expected<qor::Unit> moved = qor_core::move_tree_row(node, row, parent, position);
    if (moved) return std::nullopt;
    return moved.error();
  }

  std::optional<std::vector<qor_core::MenuItem>> context_menu_items(
      qor_core::NodeId node) override {
    // Only the lookup happens inside with_tree. The builder is called after that access has ended,
    // so its code does not run while the tree is held here.
    const qor_core::ContextMenuBuilder build = qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeHandlers(tree).context_menu_for(node); });
    // No builder gives nullopt, which differs from a builder that returns an empty list of items.
    if (!build) return std::nullopt;
    return (*build)(0.0, 0.0);  // a script opens the menu at no pointer position
  }
  std::vector<qor_core::MenuItem> application_menu_items() override {
    return qor_core::installed_menus();
  }
  void menu_activate(qor_core::CommandId command) override { qor_core::menu_activate(command); }
  qor_core::StandardCommandIds standard_command_ids() override {
    return qor_core::standard_command_ids();
  }
  std::vector<qor_core::ItemSpec> toolbar_items() override { return qor_core::toolbar_items(); }
  void toolbar_activate(qor_core::CommandId command, const qor_core::ToolbarEvent& event) override {
    qor_core::toolbar_activate(command, event);
  }
  // Separate from toolbar_activate: the toolbar step sends text through this call, and picker
  // indices, `on` values and submissions through the other.
  void script_toolbar_activate(qor_core::CommandId command,
                               const qor_core::ToolbarEvent& event) override {
    qor_core::script_toolbar_activate(command, event);
  }
  // The toolbar step asks for this only when no bar item has the id "qor::search"; nullopt then
  // leads to its "no item" failure.
  std::optional<qor_core::NodeId> window_search_node() override {
    return qor_core::window_entry_for_current();
  }
  bool call_piece_op(qor_core::NodeId node, std::string_view name, std::string_view payload,
                     qor_core::PieceReply reply) override {
    return qor_core::invoke_piece_op(node, name, payload, std::move(reply));
  }

  std::optional<qor_core::NativeInspection> inspect_widget(qor_core::NodeId node) override {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).inspect_native(node); });
  }
  std::vector<qor_core::ElementReport> all_nodes() override {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).all_nodes(); });
  }
  std::vector<std::string> opened_urls() override { return qor_core::captured_urls(); }
  std::vector<std::string> announcements() override { return qor_core::captured_items(); }
  std::vector<std::string> missing_renderer_kinds() override {
    return qor_core::missing_renderer_kinds();
  }

  std::optional<qor_core::NodeId> window_by_key(std::string_view key) override {
    return qor_core::window_id_by_key(key);
  }
  std::optional<qor_core::NodeId> main_window() override {
    return qor_core::registered_main_window_id();
  }
  void request_window_close(qor_core::NodeId root) override { qor_core::close_window(root); }
  bool open_route(std::string_view route) override { return qor_core::open_route(route); }
  void queue_open_url(std::string_view url) override { qor_core::queue_open_url(url); }
  bool native_back() override {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreePlatform(tree).native_back(); });
  }
  bool script_nav_back() override { return qor_core::navigate_back(); }
  std::optional<std::string> nav_state_key() override { return qor_core::nav_state_key(); }

  // nullopt means that the mode was set; a text is the reason it was not.
  std::optional<std::string> set_dialog_mode(bool scripted) override {
    qor::Expected<qor::Unit> set = qor_core::set_dialog_mode(scripted);
    if (set) return std::nullopt;
    return set.error();
  }
  std::optional<std::pair<std::uint64_t, std::string>> oldest_presentation() override {
    std::optional<qor_core::PendingPresentation> pending = qor_core::pending_presentation();
    if (!pending) return std::nullopt;
    // The request is a variant, and the generic lambda reads `title` from whichever kind it holds.
    // A new kind without a title member would not compile here.
    std::string title =
        std::visit([](const auto& request) { return request.title; }, pending->request);
    return std::pair{pending->id, std::move(title)};
  }
  bool respond_to_dialog(std::uint64_t presentation, qor_core::PresentationAnswer answer) override {
    return qor_core::respond_to_dialog(presentation, std::move(answer));
  }

  std::optional<qor_core::SizeClass> window_size_classes() override {
    // Has to come first, because root_window() below enters the tree.
    if (!qor_core::tree_available()) return std::nullopt;
    const qor_core::SizeClass classes = qor_core::read_size_class_untracked(root_window());
    // Unknown classes become nullopt. resize then counts them as a mismatch, writes "None" in its
    // failure and stays retryable, rather than comparing against a meaningless number.
    if (!classes.known()) return std::nullopt;
    return classes;
  }
  // Takes the height before the width, and passes them on in that order. Both have the same type,
  // so the compiler will not notice a swap.
  void force_size_class(std::uint8_t height_class, std::uint8_t width_class) override {
    qor_core::force_size_class(height_class, width_class);
  }
  void clear_forced_size_class() override { qor_core::clear_forced_size_class(); }

  qor_core::SupportLevel capability_support(qor_core::Cap capability) override {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return tree.backend().capability_support(capability); });
  }
  bool host_readiness() override { return qor_core::run_render_checkpoints(); }
  qor_core::NodeId root_window() override {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  }
  // Climbs from parent to parent and returns the topmost node; a node without a parent is its own
  // answer.
  std::optional<qor_core::NodeId> window_of(qor_core::NodeId node) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) -> std::optional<qor_core::NodeId> {
      // Without this test an id the tree does not know would have no parent either, and would be
      // returned as if it were a window.
      if (!qor_core::TreeStructure(tree).kind(node)) return std::nullopt;
      qor_core::NodeId top = node;
      while (std::optional<qor_core::NodeId> up = qor_core::TreeStructure(tree).parent(top))
        top = *up;
      return top;
    });
  }
  qor::Expected<qor_core::CaptureValue> request_capture(std::optional<qor_core::NodeId> window_root,
                                                        std::uint32_t capture) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeCaptures(tree).request_capture(window_root, capture);
    });
  }
  qor::Expected<qor_core::Bytes> capture_window(qor_core::NodeId window_root) override {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeCaptures(tree).capture_window(window_root);
    });
  }
  std::optional<std::array<double, 4>> capture_insets() override {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeCaptures(tree).capture_insets(); });
  }
};

}  // namespace

// The local static is initialised once, even if several threads make the first call together.
// Callers get a reference to the shared object and must not delete it.
AutomationHost& tree_automation_host() {
  // Stateless and never destroyed, so any thread's late use stays defined.
  static TreeAutomationHost& host = *new TreeAutomationHost;
  return host;
}

// Cuts an id at its first single colon. "qor::search:row:3" skips the pair at 3 and 4, stops at
// the colon at 11 and gives "qor::search". An id without a single colon is its own family, an
// empty id gives an empty string, and ":x" does too.
std::string element_id_family(std::string_view id) {
  for (std::size_t at = 0; at < id.size(); ++at) {
    if (id[at] != ':') continue;
    // The bounds test comes before the look ahead, so a colon at the very end counts as single:
    // "row:" gives "row". Pairs are taken from the left, so "a:::b" gives "a::".
    if (at + 1 < id.size() && id[at + 1] == ':') {
      ++at;  // "::" belongs to the family, as in "qor::search"
      continue;
    }
    return std::string(id.substr(0, at));
  }
  return std::string(id);
}

}  // namespace qor_script
