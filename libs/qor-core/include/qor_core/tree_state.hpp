#pragma once
// The per-thread record of the element tree: the installed tree, the pending-work queue, the
// flags that drive the flush, the deferred closures, the event observer and the records of the
// core services beside the tree. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/pending_work.hpp"
#include "qor_core/tree.hpp"
#include "qor_core/tree_substates.hpp"

namespace qor_core {

// Sees every dispatched event (node in its 64-bit form) before it is queued.
using EventObserver = qor::SharedFn<void(std::uint64_t, const TreeEvent&)>;

struct TreeState {
  qor::BorrowCell<ServiceState> services;
  qor::BorrowCell<FrameCallbacks> frame_callbacks;
  qor::BorrowCell<FrameState> frames;
  qor::BorrowCell<MenuState> menus;
  qor::BorrowCell<ToolbarState> toolbars;
  qor::BorrowCell<WindowRegistry> windows;
  NodeId window_scope;  // version 0: none
  qor::BorrowCell<std::vector<qor::UniqueFunction<void()>>> deferred;
  qor::BorrowCell<std::unique_ptr<TreeHost>> tree;
  qor::BorrowCell<std::deque<PendingWork>> pending_work;
  qor::BorrowCell<EventObserver> event_observer;
  std::uint64_t flush_round = 0;
  NodeId focused_node;  // version 0: none
  bool dirty = false;
  bool flushing = false;
  qor::BorrowCell<AmbientState> ambient;
  qor::BorrowCell<ImageState> images;
  qor::BorrowCell<NavigationState> navigation;
  qor::BorrowCell<PresentationState> presentations;
  qor::BorrowCell<AppearanceState> appearance;
  qor::BorrowCell<ListBookkeeping> lists;
};

// The calling thread's record, created on first use. Panics once the thread's state is gone.
TreeState& tree_state();
// The record when it exists, else nullptr; never creates.
TreeState* peek_tree_state() noexcept;

}  // namespace qor_core
