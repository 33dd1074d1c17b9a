// From the native backend, pieces and automation into the pending-work queue.
#include <iterator>
#include <utility>

#include "qor/panic.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"

namespace qor_core {

// Runs the event through two list translations before dispatching it. Either one may return
// nothing, and the event then ends there, seen by neither the observer nor the queue.
void on_native_event(std::uint64_t node, TreeEvent event) noexcept {
  qor::ffi_guard([&] {
    std::optional<TreeEvent> positioned = translate_list_event(node, std::move(event));
    if (!positioned) return;
    std::optional<TreeEvent> translated = list_event_to_keys(node, std::move(*positioned));
    if (translated) dispatch_event(node, std::move(*translated));
  });
}

void dispatch_event(std::uint64_t node, TreeEvent event) {
  TreeState& state = tree_state();
  // A copy, so the observer may replace itself while it runs.
  EventObserver observer = *state.event_observer.borrow();
  // The observer runs before the push, which moves the event away.
  if (observer) (*observer)(node, event);
  push_pending_work(PendingWork{node, std::move(event)});
  // Delivery needs the tree. If it is in use further up the call stack, the item stays queued and
  // dirty is set; otherwise the queue is flushed at once.
  if (state.tree.is_borrowed()) {
    state.dirty = true;
  } else {
    flush_tree_work();
  }
}

void set_event_observer(EventObserver observer) {
  // Outlives the borrow below, so the old observer is destroyed with the cell released and its
  // captures may reach the cell again.
  EventObserver previous;
  {
    auto cell = tree_state().event_observer.borrow_mut();
    previous = std::exchange(*cell, std::move(observer));
  }
}

void synthesize_text_input(NodeId node, const std::string& text) {
  with_tree([&](Tree& tree) {
    std::optional<std::string_view> kind = TreeStructure(tree).kind(node);
    // Update records: the widget and the node's snapshot both take the text.
    if (kind == "qor.text_field") {
      TreeNodeProps(tree).update_props(node, TextFieldUpdate{TextFieldUpdate::Text{text, false}},
                                       false);
    } else if (kind == "qor.text_area") {
      TreeNodeProps(tree).update_props(node, TextAreaUpdate{TextAreaUpdate::Text{text}}, false);
    } else {
      // Dispatched while with_tree still holds the tree, so the event is queued rather than
      // delivered within this call.
      dispatch_event(node.bits(), TreeEvent::Named{text, "qor:synthesized-text", 0.0});
    }
  });
}

void push_pending_work(PendingWork item) {
  tree_state().pending_work.borrow_mut()->push_back(std::move(item));
}

// The items go behind those already queued and keep their own order.
void append_pending_work(std::vector<PendingWork> items) {
  auto queue = tree_state().pending_work.borrow_mut();
  queue->insert(queue->end(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
}

void clear_pending_work() {
  // The swap's borrow ends with its statement, so the dropped items are destroyed afterwards, when
  // their destructors may touch the queue.
  std::deque<PendingWork> dropped;
  tree_state().pending_work.borrow_mut()->swap(dropped);
}

}  // namespace qor_core
