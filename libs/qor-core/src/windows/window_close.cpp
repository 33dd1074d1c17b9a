// Closing windows: hiding, the bookkeeping once a window has closed, the quit rule, the tray's
// Quit and the status hold.
#include <algorithm>
#include <utility>

#include "layout/ambient_state.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_reactive/owner.hpp"
#include "windows/window_frame_ticks.hpp"
#include "windows/window_registry_impl.hpp"
#include "windows/window_state.hpp"

namespace qor_core {
namespace {

// Moves the record out and erases it before anything else happens to the window. A second
// window_closed for the same root then gets nullopt and returns at once. The borrow ends on
// return, so the caller may borrow the registry again.
std::optional<WindowRecord> take_record(NodeId root) {
  auto windows = window_registry().borrow_mut();
  auto& records = windows->registry.records;
  auto found = std::find_if(records.begin(), records.end(),
                            [&](const WindowRecord& r) { return r.root == root; });
  if (found == records.end()) return std::nullopt;
  WindowRecord record = std::move(*found);
  records.erase(found);
  return record;
}

void show_cover_presentation(NodeId cover, std::uint8_t presentation) {
  with_tree([&](Tree& tree) {
    TreeNodeProps(tree).update_props(cover, qor::AnyRef(cover_update(presentation)), false);
  });
  flush_tree_work();
}

void drop_toolbar_state(NodeId window) {
  // The declarations are taken out first and handed to the sweep, so they are gone from the window
  // by the time its built bar, sent items and stable ids are forgotten.
  sweep_toolbar_handlers(take_window_declarations(window));
  forget_built_bar(window);
  forget_sent_items(window);
  forget_stable_ids(window);
}

void release_window_nodes(const WindowRecord& record) {
  with_tree([&](Tree& tree) {
    // A cover is released through its host node: the host's window goes first, then the host is
    // detached. The record's root is not touched separately.
    if (const auto* cover = std::get_if<window_kind::Cover>(&record.kind)) {
      TreeWindows(tree).remove_window(cover->host);
      TreeStructure(tree).detach(cover->host);
      return;
    }
    // Asks for the first child afresh on each round, because detaching changes the list being
    // walked. The loop ends once the root has no children.
    while (std::optional<NodeId> child = TreeStructure(tree).first_child(record.root))
      TreeStructure(tree).detach(*child);
    // The first window's root lives as long as the tree; another goes with its native window.
    if (record.root != TreeStructure(tree).root()) TreeWindows(tree).discard_window(record.root);
  });
  // Runs after the nodes are gone, so the committed layout no longer counts them.
  with_tree([](Tree& tree) {
    TreeLayout(tree).request_layout();
    TreeLayout(tree).commit_layout();
  });
}

// Whether the application must keep running although no primary window is left.
bool held_by_status() {
  // With Auto, 0 status items gives false and 1 or more gives true; Always and Never ignore the
  // count.
  auto windows = window_registry().borrow();
  const WindowRegistryRecords& registry = windows->registry;
  switch (registry.hold_policy) {
    case StatusHoldPolicy::Always:
      return true;
    case StatusHoldPolicy::Auto:
      return registry.status_items > 0;
    case StatusHoldPolicy::Never:
      return false;
  }
  // Reached only if the policy holds a value outside the three enumerators; the application is
  // then not held.
  return false;
}

void terminate() {
  // The lifecycle handlers run before the backend is told to quit, so they still have a running
  // application around them.
  dispatch_lifecycle(LifecyclePhase::WillTerminate);
  with_tree([](Tree& tree) { tree.backend().quit_application(); });
}

}  // namespace

// The choice is made under the registry borrow and carried out after it ends, because
// window_closed and sync_front_window borrow the registry themselves. Native windows and covers
// are only hidden and keep their records; a dialog goes through the full close. An unknown root
// does nothing but still notifies.
void close_window(NodeId root) {
  enum class Then { Nothing, Dismiss, Closed, HideCover };
  Then then = Then::Nothing;
  NodeId host;
  {
    auto windows = window_registry().borrow_mut();
    for (WindowRecord& record : windows->registry.records) {
      if (record.root != root) continue;
      if (auto* native = std::get_if<window_kind::Native>(&record.kind)) {
        // The exchange returns the old flag, so only the first close of a shown window dismisses
        // it. Closing it again leaves Nothing.
        if (!std::exchange(native->hidden, true)) then = Then::Dismiss;
      } else if (std::holds_alternative<window_kind::Dialog>(record.kind)) {
        then = Then::Closed;
      } else if (auto* cover = std::get_if<window_kind::Cover>(&record.kind)) {
        if (!std::exchange(*cover->hidden, true)) then = Then::HideCover;
        host = cover->host;
      }
      break;
    }
  }
  // Must follow the change of the hidden flag: a hidden native window no longer counts as the
  // front one, even while its record is still marked active.
  detail::sync_front_window();
  switch (then) {
    case Then::Dismiss:
      with_tree([&](Tree& tree) { TreeWindows(tree).close_window(root); });
      break;
    case Then::Closed:
      window_closed(root);
      break;
    case Then::HideCover:
      show_cover_presentation(host, kCoverDismissed);
      break;
    case Then::Nothing:
      break;
  }
  notify_windows_changed();
}

// Acts only on a cover that is currently hidden. For a shown cover, another kind of window or an
// unknown root, host stays empty and no update is sent.
void show_cover(NodeId root) {
  std::optional<NodeId> host;
  {
    auto windows = window_registry().borrow_mut();
    for (WindowRecord& record : windows->registry.records) {
      auto* cover = std::get_if<window_kind::Cover>(&record.kind);
      if (record.root == root && cover != nullptr && *cover->hidden) {
        *cover->hidden = false;
        host = cover->host;
      }
    }
  }
  if (host) show_cover_presentation(*host, kCoverShown);
}

// The order matters. The record leaves the registry first, so listeners see the list without this
// window. The frame is saved while the window and its nodes still exist, the reactive owner is
// disposed before the nodes are released, and the close callbacks run after all of that. The quit
// rule comes last, so it sees any window a callback opened.
void window_closed(NodeId root) {
  std::optional<WindowRecord> record = take_record(root);
  if (!record) return;
  detail::sync_front_window();
  notify_windows_changed();
  detail::remember_record_frame(*record);
  stop_frame_ticks(root);
  remove_node_frames(root);
  drop_toolbar_state(root);
  qor_reactive::dispose_owner(record->owner);
  std::erase_if(ambient_state().borrow_mut()->windows,
                [&](const auto& entry) { return entry.first == root; });
  release_window_nodes(*record);
  // The record has already left the registry, so on_window_close for this root finds nothing and
  // cannot grow the list while it is being walked.
  for (const auto& callback : *record->on_close) {
    if (callback) (*callback)();
  }

  // An auxiliary window never decides whether the application ends.
  if (record->auxiliary) return;
  {
    auto windows = window_registry().borrow();
    const auto& records = windows->registry.records;
    // Hidden native windows keep their records and count here. Closing a dialog while the main
    // window is merely hidden therefore does not end the application.
    if (std::any_of(records.begin(), records.end(),
                    [](const WindowRecord& r) { return !r.auxiliary; })) {
      return;
    }
    // quit_app is closing the windows one by one and calls terminate itself at the end.
    if (windows->registry.quitting) return;
  }
  if (held_by_status()) return;
  // The records left here are auxiliary, so their nested calls return at the auxiliary check and
  // do not reach terminate. window_ids returns a copy, so the removals do not disturb the loop.
  for (NodeId remaining : window_ids()) window_closed(remaining);
  terminate();
}

// Closes each window fully, hidden ones included, and then terminates regardless of the status
// hold. The flag is raised around each close so that the last primary window does not call
// terminate from inside window_closed. Each borrow ends with its own statement, leaving
// window_closed free to borrow.
void quit_app() {
  for (NodeId root : window_ids()) {
    window_registry().borrow_mut()->registry.quitting = true;
    window_closed(root);
    window_registry().borrow_mut()->registry.quitting = false;
  }
  terminate();
}

void publish_status() {
  bool hold = false;
  {
    auto windows = window_registry().borrow_mut();
    WindowRegistryRecords& registry = windows->registry;
    // The same rule as held_by_status, worked out here under the borrow already held, since that
    // function takes a borrow of its own.
    hold = registry.hold_policy == StatusHoldPolicy::Always ||
           (registry.hold_policy == StatusHoldPolicy::Auto && registry.status_items > 0);
    registry.published_hold = hold;
  }
  if (hold) with_tree([](Tree& tree) { (void)tree.backend().hold_application(true); });
}

// Only stores the policy. It takes effect when publish_status next runs or when the last primary
// window closes.
void set_status_hold_policy(StatusHoldPolicy policy) {
  window_registry().borrow_mut()->registry.hold_policy = policy;
}

void set_status_item_count(std::size_t count) {
  window_registry().borrow_mut()->registry.status_items = count;
}

}  // namespace qor_core
