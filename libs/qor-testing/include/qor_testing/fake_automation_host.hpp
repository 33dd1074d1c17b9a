/*
 * Plays the application's side of the executor: a test fills the public fields with nodes,
 * windows, routes and ready answers, runs steps, and then reads back what was asked. Queries about
 * a node search the nodes by id, and an unknown id gives an empty or false answer instead of an
 * error. Requests are recorded in separate lists: log keeps the order of events, drains, focus and
 * similar steps, while calls keeps service calls as text, so the order between the two lists is
 * not kept. Little is simulated: events do not change snapshots, and closing a window does not
 * remove it.
 */
#pragma once
// A scripted automation host (header only; its users link qor_script): nodes by element id with
// their snapshots and frames, and a record of everything the executor did to it.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_script/automation_host.hpp"

namespace qor_testing {

struct FakeNode {
  qor_core::NodeId id;
  // Present but empty by default. Setting it to nullopt plays an element that vanished: the lookup
  // by element id still finds the node, but its snapshot is gone.
  std::optional<qor_core::NodeSnapshot> snapshot = qor_core::NodeSnapshot{};
  std::optional<qor_core::Rect> frame = qor_core::Rect{0, 0, 120, 24};
  std::string kind = "qor.button";
  // Scroll answers of the tree.
  bool scrolls = false;
  // The answers scroll_to and scroll_reveal return for this node; both start false, so a test must
  // opt in to a successful scroll.
  bool reveals = false;
  // A tree view's rows by key; none: the node is no tree view.
  std::optional<std::map<std::string, std::uint64_t>> tree_rows;
  // None differs from an empty vector: none says that the node has no context menu, an empty
  // vector that it has one without items.
  std::optional<std::vector<qor_core::MenuItem>> context_menu;
  // None: the node has no native widget.
  std::optional<qor_core::NativeInspection> native;
  qor_core::AccessibilityInfo accessibility;
};

// A service call the host received, as a text such as "reorder 0 5".
using Calls = std::vector<std::string>;

class FakeAutomationHost : public qor_script::AutomationHost {
 public:
  // A catalog with one static and one keyed family.
  static qor_script_protocol::ElementIdCatalog small_catalog() {
    qor_script_protocol::ElementIdCatalog catalog;
    catalog.declarations = {{"item_list", false, "sample-app", "0.5.0", {"app/items.cpp:12"}},
                            {"pref_value", true, "qor-piece-settings", "0.6.4", {}}};
    return catalog;
  }

  FakeAutomationHost() : catalog(small_catalog()) {}

  // Adds a node carrying `element_id` with an empty snapshot and a visible frame.
  FakeNode& add(const std::string& element_id) {
    FakeNode& node = nodes[element_id];
    // The index comes from the map's size after the insertion, so the first node gets 2 and the
    // second 3. Add each element id once and erase none, or the indices stop being unique. The
    // returned reference stays valid across later adds, because std::map does not move its
    // entries.
    node.id = qor_core::NodeId{1, static_cast<std::uint32_t>(nodes.size() + 1)};
    return node;
  }

  bool tree_installed() override { return installed; }
  std::optional<qor_core::NodeId> find_by_element_id(std::string_view id) override {
    // Counted before the hook runs, so a lookup whose hook throws is still counted. The hook in
    // turn runs before the search, so a node it adds is found by this same call.
    ++finds;
    if (on_find) on_find(id);
    auto found = nodes.find(std::string(id));
    if (found == nodes.end()) return std::nullopt;
    return found->second.id;
  }
  std::optional<qor_core::NodeSnapshot> node_snapshot(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    // An unknown node and a node whose snapshot was cleared give the same empty answer.
    return n != nullptr ? n->snapshot : std::nullopt;
  }
  std::optional<qor_core::Rect> frame(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? n->frame : std::nullopt;
  }
  bool transitions_settled() override { return settled; }
  void dispatch_event(qor_core::NodeId node, qor_core::TreeEvent event) override {
    // The event is recorded and not applied: after Toggled{false} the node's snapshot still says
    // what the test put there. A test that needs the new state must set it itself.
    events.emplace_back(node, std::move(event));
    log.push_back("event");
  }
  void drain_effects() override { log.push_back("drain"); }
  void focus(qor_core::NodeId node, bool take) override {
    log.push_back(take ? "focus" : "unfocus");
    focused.emplace_back(node, take);
  }
  std::vector<std::string> mounted_id_families() override { return families; }
  const qor_script::ElementIdCatalogResult& element_id_catalog() override { return catalog; }
  bool reduce_motion() override { return reduced_motion; }
  qor_script_protocol::Response measure_memory_usage(
      std::optional<std::uint64_t> limit_bytes) override {
    // The limit is stored even when it is absent, so the list has one entry per call. The reply
    // comes from memory_reply, which must hold a function.
    memory_limits.push_back(limit_bytes);
    return memory_reply();
  }

  std::optional<std::string> node_kind(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? std::optional<std::string>(n->kind) : std::nullopt;
  }
  std::optional<qor_core::NodeId> focused_node() override { return focus_holder; }
  void set_input_modifiers(std::optional<qor_script_protocol::InputModifiers> mods) override {
    // Clearing the modifiers is logged as "modifiers none", distinct from setting a value, which
    // is logged with its bits.
    log.push_back(mods ? "modifiers " + std::to_string(mods->bits()) : "modifiers none");
    modifiers = mods;
  }
  bool scroll_to(qor_core::NodeId node, const qor_core::ScrollTarget& target) override {
    // Recorded before the answer is worked out, so a target the node does not take is kept as
    // well.
    scroll_targets.push_back(target);
    const FakeNode* n = by_id(node);
    return n != nullptr && n->scrolls;
  }
  bool scroll_reveal(qor_core::NodeId node) override {
    calls.push_back("reveal");
    const FakeNode* n = by_id(node);
    return n != nullptr && n->reveals;
  }
  void type_text(qor_core::NodeId node, const std::string& text) override {
    calls.push_back("type " + text);
    // Going through dispatch_event puts typed text in three records: "type ..." in calls,
    // TextChanged in events and "event" in log.
    dispatch_event(node, qor_core::TreeEvent::TextChanged{text});
  }
  void show_picker_option(qor_core::NodeId, std::uint64_t index) override {
    calls.push_back("show option " + std::to_string(index));
  }

  std::optional<std::string> list_reorder(qor_core::NodeId, std::size_t from,
                                          std::size_t to) override {
    // The call is recorded before it is answered, so a refused one appears in calls too. No index
    // is checked: list_refusal alone decides, with nullopt meaning success, and delete, swipe and
    // tree moves share it.
    calls.push_back("reorder " + std::to_string(from) + " " + std::to_string(to));
    return list_refusal;
  }
  std::optional<std::string> list_delete(qor_core::NodeId, std::size_t row) override {
    calls.push_back("delete " + std::to_string(row));
    return list_refusal;
  }
  std::optional<std::string> list_swipe(qor_core::NodeId, std::size_t row, bool trailing,
                                        std::size_t action,
                                        const std::optional<std::string>& label) override {
    // Written as row, edge, action and label, with "-" for no label: row 1, trailing, action 0
    // without a label gives "swipe 1 trailing 0 -".
    calls.push_back("swipe " + std::to_string(row) + (trailing ? " trailing " : " leading ") +
                    std::to_string(action) + " " + label.value_or("-"));
    return list_refusal;
  }
  bool run_undo_hook(bool redo) override {
    calls.push_back(redo ? "redo" : "undo");
    // False stands for a missing undo hook. The request is in calls either way.
    return undo_installed;
  }
  bool is_tree_view(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    // An empty map still makes the node a tree view; only an absent map does not.
    return n != nullptr && n->tree_rows.has_value();
  }
  std::optional<std::uint64_t> tree_row(qor_core::NodeId node, const std::string& key) override {
    const FakeNode* n = by_id(node);
    // A node that is no tree view and a key without a row both give nullopt, so a caller that must
    // tell them apart asks is_tree_view first.
    if (n == nullptr || !n->tree_rows) return std::nullopt;
    auto found = n->tree_rows->find(key);
    if (found == n->tree_rows->end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> move_tree_row(qor_core::NodeId, std::uint64_t row,
                                           std::optional<std::uint64_t> parent,
                                           std::optional<std::size_t> position) override {
    // Written as row, parent and position, with "-" for an absent one. Moving row 7 to the end of
    // the top level gives "move 7 - -".
    calls.push_back("move " + std::to_string(row) + " " + (parent ? std::to_string(*parent) : "-") +
                    " " + (position ? std::to_string(*position) : "-"));
    return list_refusal;
  }

  std::optional<std::vector<qor_core::MenuItem>> context_menu_items(
      qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? n->context_menu : std::nullopt;
  }
  std::vector<qor_core::MenuItem> application_menu_items() override { return menu_bar; }
  void menu_activate(qor_core::CommandId command) override {
    calls.push_back("menu " + std::to_string(command));
  }
  qor_core::StandardCommandIds standard_command_ids() override { return standard_commands; }
  std::vector<qor_core::ItemSpec> toolbar_items() override { return toolbar; }
  void toolbar_activate(qor_core::CommandId command, const qor_core::ToolbarEvent& event) override {
    toolbar_events.emplace_back(command, event);
    log.push_back("toolbar");
  }
  void script_toolbar_activate(qor_core::CommandId command,
                               const qor_core::ToolbarEvent& event) override {
    // Shares toolbar_events with toolbar_activate; only the text in log tells which of the two was
    // called.
    toolbar_events.emplace_back(command, event);
    log.push_back("script toolbar");
  }
  std::optional<qor_core::NodeId> window_search_node() override { return search_node; }
  bool call_piece_op(qor_core::NodeId node, std::string_view name, std::string_view payload,
                     qor_core::PieceReply reply) override {
    calls.push_back(std::string(name) + " " + std::string(payload));
    // Without a piece_op function the operation counts as not taken and reply is dropped unused.
    // With one, reply is moved into it, and that function decides when to answer.
    if (!piece_op) return false;
    piece_op(node, payload, std::move(reply));
    return true;
  }

  std::optional<qor_core::NativeInspection> inspect_widget(qor_core::NodeId node) override {
    const FakeNode* n = by_id(node);
    return n != nullptr ? n->native : std::nullopt;
  }
  std::vector<qor_core::ElementReport> all_nodes() override {
    std::vector<std::pair<qor_core::NodeId, qor_core::ElementReport>> reports;
    for (const auto& [element_id, n] : nodes) {
      // Nodes without a native widget are left out of the report.
      if (n.native) reports.push_back({n.id, {element_id, n.kind, n.accessibility, *n.native}});
    }
    // The map iterates by element id, so the reports are sorted by node index to bring them back
    // into the order of adding. With "p" added before "l", the map yields "l" first and the sort
    // puts "p" first again.
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a.first.index < b.first.index; });
    std::vector<qor_core::ElementReport> out;
    for (auto& [id, report] : reports) out.push_back(std::move(report));
    return out;
  }
  std::vector<std::string> opened_urls() override { return urls; }
  std::vector<std::string> announcements() override { return announced; }
  std::vector<std::string> missing_renderer_kinds() override {
    // Counts the reads, so a test can tell how often the executor asked.
    ++placeholder_reads;
    return placeholders;
  }

  std::optional<qor_core::NodeId> window_by_key(std::string_view key) override {
    auto found = windows.find(std::string(key));
    if (found == windows.end()) return std::nullopt;
    return found->second;
  }
  std::optional<qor_core::NodeId> main_window() override { return main_root; }
  void request_window_close(qor_core::NodeId root) override {
    // Only the request is recorded; the window stays in windows or main_root until the test
    // removes it.
    calls.push_back("close " + std::to_string(root.index));
  }
  bool open_route(std::string_view route) override {
    calls.push_back("open " + std::string(route));
    // The whole route must match an entry. A route that is not taken has been recorded as well.
    return std::find(routes.begin(), routes.end(), route) != routes.end();
  }
  void queue_open_url(std::string_view url) override {
    calls.push_back("queue " + std::string(url));
  }
  bool native_back() override {
    calls.push_back("native back");
    return goes_back_natively;
  }
  bool script_nav_back() override {
    calls.push_back("back");
    return goes_back;
  }
  std::optional<std::string> nav_state_key() override { return nav_key; }

  std::optional<std::string> set_dialog_mode(bool scripted) override {
    // Only a real change is refused while dialogs wait; asking for the current mode passes. The
    // returned text is the refusal, nullopt means accepted.
    if (scripted != dialogs_scripted && !presentations.empty()) {
      return "answer pending dialogs with respond before changing dialog_mode";
    }
    dialogs_scripted = scripted;
    return std::nullopt;
  }
  std::optional<std::pair<std::uint64_t, std::string>> oldest_presentation() override {
    if (presentations.empty()) return std::nullopt;
    // Leaves the dialog in the queue; only respond_to_dialog removes it.
    return presentations.front();
  }
  bool respond_to_dialog(std::uint64_t presentation, qor_core::PresentationAnswer answer) override {
    // Stored before the lookup, so an answer to an unknown presentation is also kept, although the
    // call then returns false.
    answers.emplace_back(presentation, std::move(answer));
    auto found = std::find_if(presentations.begin(), presentations.end(),
                              [&](const auto& p) { return p.first == presentation; });
    if (found == presentations.end()) return false;
    // Erasing by id keeps the others in order, so the front is again the oldest one waiting.
    presentations.erase(found);
    return true;
  }

  std::optional<qor_core::SizeClass> window_size_classes() override {
    // Forced classes hide the window's own until they are cleared, after which size_classes is
    // reported unchanged.
    return forced ? forced : size_classes;
  }
  void force_size_class(std::uint8_t height_class, std::uint8_t width_class) override {
    // Height comes first in both the parameters and SizeClass; two values of the same type would
    // swap without a compile error.
    forced = qor_core::SizeClass{height_class, width_class};
    log.push_back("force");
  }
  void clear_forced_size_class() override {
    forced.reset();
    log.push_back("release");
  }

  qor_core::SupportLevel capability_support(qor_core::Cap capability) override {
    // Capabilities are supported unless listed, so a test names only the ones it wants to
    // restrict.
    auto found = support.find(capability);
    return found == support.end() ? qor_core::SupportLevel::Supported : found->second;
  }
  bool host_readiness() override { return ready; }
  qor_core::NodeId root_window() override { return root; }
  std::optional<qor_core::NodeId> window_of(qor_core::NodeId node) override {
    auto found = window_roots.find(node.index);
    // A node without an entry belongs to the main window's root.
    return found == window_roots.end() ? root : found->second;
  }
  qor::Expected<qor_core::CaptureValue> request_capture(std::optional<qor_core::NodeId> window_root,
                                                        std::uint32_t capture) override {
    capture_requests.emplace_back(window_root, capture);
    // With no checkpoint function set, the capture completes at once.
    if (checkpoint) return checkpoint(window_root, capture);
    return qor_core::CaptureValue{qor_core::CaptureCompleted{}};
  }
  qor::Expected<qor_core::Bytes> capture_window(qor_core::NodeId window_root) override {
    // Recorded first, so an attempt that fails for lack of a capture function is still listed.
    captured_windows.push_back(window_root);
    if (!capture) return qor::Expected<qor_core::Bytes>::failure("no capture");
    return capture(window_root);
  }
  std::optional<std::array<double, 4>> capture_insets() override { return insets; }

  std::map<std::string, FakeNode> nodes;
  bool installed = true;
  bool settled = true;
  bool reduced_motion = false;
  std::vector<std::string> families;
  qor_script::ElementIdCatalogResult catalog;
  std::function<void(std::string_view)> on_find;  // may throw, or add nodes
  std::function<qor_script_protocol::Response()> memory_reply = [] {
    qor_script_protocol::Response reply;
    reply.ok = true;
    return reply;
  };

  std::optional<qor_core::NodeId> focus_holder;
  std::optional<std::string> list_refusal;
  bool undo_installed = true;
  std::vector<qor_core::MenuItem> menu_bar;
  qor_core::StandardCommandIds standard_commands;
  std::vector<qor_core::ItemSpec> toolbar;
  std::optional<qor_core::NodeId> search_node;
  std::function<void(qor_core::NodeId, std::string_view, qor_core::PieceReply)> piece_op;

  std::vector<std::string> urls;
  std::vector<std::string> announced;
  std::vector<std::string> placeholders;

  // Windows, navigation and presentations.
  std::map<std::string, qor_core::NodeId> windows;
  std::optional<qor_core::NodeId> main_root;
  std::vector<std::string> routes;  // the routes open_route takes
  bool goes_back_natively = false;
  bool goes_back = false;
  std::optional<std::string> nav_key;
  bool dialogs_scripted = true;
  std::vector<std::pair<std::uint64_t, std::string>> presentations;  // oldest first
  std::vector<std::pair<std::uint64_t, qor_core::PresentationAnswer>> answers;
  std::optional<qor_core::SizeClass> size_classes;
  std::optional<qor_core::SizeClass> forced;

  // Captures: the main window's root, other windows' roots by node index, the checkpoint's
  // answer (none: reached) and the PNG of a window (none: the capture fails).
  std::map<qor_core::Cap, qor_core::SupportLevel> support;
  bool ready = true;
  // The high index keeps the root apart from added nodes, whose indices count up from 2.
  qor_core::NodeId root{1, 1000};
  std::map<std::uint32_t, qor_core::NodeId> window_roots;
  std::function<qor::Expected<qor_core::CaptureValue>(std::optional<qor_core::NodeId>,
                                                      std::uint32_t)>
      checkpoint;
  std::function<qor::Expected<qor_core::Bytes>(qor_core::NodeId)> capture;
  std::optional<std::array<double, 4>> insets;
  std::vector<std::pair<std::optional<qor_core::NodeId>, std::uint32_t>> capture_requests;
  std::vector<qor_core::NodeId> captured_windows;

  int finds = 0;
  int placeholder_reads = 0;
  std::optional<qor_script_protocol::InputModifiers> modifiers;
  std::vector<qor_core::ScrollTarget> scroll_targets;
  Calls calls;
  std::vector<std::pair<qor_core::CommandId, qor_core::ToolbarEvent>> toolbar_events;
  std::vector<std::string> log;
  std::vector<std::pair<qor_core::NodeId, qor_core::TreeEvent>> events;
  std::vector<std::pair<qor_core::NodeId, bool>> focused;
  std::vector<std::optional<std::uint64_t>> memory_limits;

 private:
  // A linear search, since the map is keyed by element id and not by node. The pointer refers into
  // the map and holds until that entry is erased. Window roots are not in the map unless a test
  // adds them, so callers must expect null.
  const FakeNode* by_id(qor_core::NodeId node) const {
    for (const auto& [name, n] : nodes) {
      if (n.id == node) return &n;
    }
    return nullptr;
  }
};

}  // namespace qor_testing
