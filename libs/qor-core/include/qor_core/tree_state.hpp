#pragma once
// The per-thread record of the element tree: the installed tree, the pending-work queue, the
// flags that drive the flush, the deferred closures, the event observer and the window keys the
// tree reads. Main thread only. The services beside the tree keep records of their own.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/pending_work.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_owner.hpp"

namespace qor_core {

// Sees every dispatched event (node in its 64-bit form) before it is queued.
using EventObserver = qor::SharedFn<void(std::uint64_t, const TreeEvent&)>;

struct TreeState {
  NodeId window_scope;  // version 0: none
  NodeId front_window;  // root of the active window, as the window services record it; 0: none
  qor::BorrowCell<std::vector<qor::UniqueFunction<void()>>> deferred;
  qor::BorrowCell<std::unique_ptr<TreeHost>> tree;
  qor::BorrowCell<std::deque<PendingWork>> pending_work;
  qor::BorrowCell<EventObserver> event_observer;
  std::uint64_t flush_round = 0;
  NodeId focused_node;  // version 0: none
  bool dirty = false;
  bool flushing = false;
};

// The calling thread's record, created on first use. Panics once the thread's state is gone.
TreeState& tree_state();
// The record when it exists, else nullptr; never creates.
TreeState* peek_tree_state() noexcept;

// The record of a service beside the tree. It is created after the tree's own record, so thread
// teardown, which goes newest first, drops every such record before the tree.
template <class T>
T& record_beside_tree(qor::ThreadSlot<T>& slot) {
  if (T* record = slot.peek()) return *record;
  tree_state();
  return slot.get();
}

}  // namespace qor_core
