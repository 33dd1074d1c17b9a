// The thread's tree state and the road to the installed tree.
#include "qor_core/tree_state.hpp"

#include <iterator>
#include <utility>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_access.hpp"
#include "tree/image_support.hpp"
#include "tree/services_seam.hpp"

namespace qor_core {
namespace {

// Holds one tree state per thread and controls when work may run against it. Installing swaps the
// tree under a short borrow, and code that finds the tree borrowed queues its task instead.
// Finishing a round of tree work flushes if the tree was marked dirty, then runs the queued tasks.
thread_local constinit qor::ThreadSlot<TreeState> tree_state_slot{"tree state"};

}  // namespace

TreeState& tree_state() { return tree_state_slot.get(); }
TreeState* peek_tree_state() noexcept { return tree_state_slot.peek(); }

void detail::panic_no_tree() { qor::panic("qor: no tree installed on this thread"); }

bool tree_installed() noexcept {
  const TreeState* state = peek_tree_state();
  if (state == nullptr) return false;
  const auto slot = state->tree.try_borrow();
  // A borrow that fails means the tree is in use, so it counts as installed.
  return !slot || **slot != nullptr;
}

void install_tree(std::unique_ptr<TreeHost> tree) {
  TreeState& state = tree_state();
  services_seam::tree_installed();
  std::unique_ptr<TreeHost> previous;
  {
    auto slot = state.tree.borrow_mut();
    // Passing null leaves the thread without a tree.
    previous = std::exchange(*slot, std::move(tree));
  }
  // The old tree goes with the borrow released.
  previous.reset();
  image_format_support();
}

void detail::finish_tree_work(TreeState& state) {
  // The flag is cleared before the flush, so a mark made during the flush is kept for the next
  // round.
  if (std::exchange(state.dirty, false)) flush_tree_work();
  if (state.deferred.borrow()->empty()) return;
  run_deferred_tree_tasks();
}

bool tree_available() noexcept {
  TreeState* state = peek_tree_state();
  if (state == nullptr) return false;
  auto slot = state->tree.try_borrow();
  return !slot || **slot != nullptr;
}

// Repeats until the queue is empty, so tasks queued by other tasks run in this call too.
void run_deferred_tree_tasks() {
  TreeState& state = tree_state();
  for (;;) {
    std::vector<qor::UniqueFunction<void()>> batch;
    {
      auto deferred = state.deferred.borrow_mut();
      if (deferred->empty()) return;
      // Taking the whole batch ends the borrow before any task runs, which lets tasks queue more.
      batch.swap(*deferred);
    }
    for (auto task = batch.begin(); task != batch.end(); ++task) {
      qor::UniqueFunction<void()> current = std::move(*task);
      try {
        current();
      } catch (...) {
        // The closures of this batch that have not run go back to the front, so a panic in
        // one of them loses none of the others.
        auto deferred = state.deferred.borrow_mut();
        // If B of A, B, C throws, C returns ahead of newer tasks; B is not run again.
        deferred->insert(deferred->begin(), std::make_move_iterator(std::next(task)),
                         std::make_move_iterator(batch.end()));
        throw;
      }
    }
  }
}

void defer_until_flushed(qor::UniqueFunction<void()> task) {
  tree_state().deferred.borrow_mut()->push_back(std::move(task));
}

// Runs the task before returning when the tree is free.
void run_when_tree_free(qor::UniqueFunction<void()> task) {
  if (tree_state().tree.is_borrowed()) {
    defer_until_flushed(std::move(task));
  } else {
    task();
  }
}

void mark_tree_dirty() { tree_state().dirty = true; }
NodeId focused_node() { return tree_state().focused_node; }

std::optional<NodeId> front_window_id() {
  const NodeId front = tree_state().front_window;
  // Version 0 stands for no front window.
  if (front.version == 0) return std::nullopt;
  return front;
}
std::uint64_t tree_flush_round() { return tree_state().flush_round; }

}  // namespace qor_core
