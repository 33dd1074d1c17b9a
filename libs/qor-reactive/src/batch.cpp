// Batch depth and turn-end registration.

#include "qor_reactive/batch.hpp"

#include <exception>

#include "qor_reactive/drain.hpp"
#include "runtime_impl.hpp"

namespace qor_reactive {
namespace detail {

// A nesting depth in the thread's runtime decides when waiting work runs: entering raises it, and
// the leave that brings it to zero drains pending effects and one-shot callbacks. Persistent
// callbacks are kept under ids instead. The functions hold the runtime only while changing its
// state, and leave the drain until it is released.
void enter_batch() { runtime_mut()->batch_depth += 1; }

void leave_batch() {
  bool drain;
  {
    auto rt = runtime_mut();
    if (rt->batch_depth > 0) rt->batch_depth -= 1;
    // With two batches open, the inner leave only lowers the depth to 1; the outer one drains. A
    // leave inside a running drain starts no second one.
    drain = rt->batch_depth == 0 && !rt->draining &&
            (!rt->pending_effects.empty() || !rt->turn_end_once.empty());
  }
  if (drain) drain_effects();
}

// Lowers the depth without draining, so no effect runs during unwinding; queued work stays queued.
BatchUnwindGuard::~BatchUnwindGuard() {
  if (!armed_) return;
  RuntimeCell* cell = runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();  // a second failure while unwinding
  if ((*rt)->batch_depth > 0) (*rt)->batch_depth -= 1;
}

}  // namespace detail

bool defer_to_turn_end(qor::UniqueFunction<void()> callback) {
  qor::UniqueFunction<void()> unused;  // dropped after the runtime
  auto rt = runtime_mut();
  if (rt->batch_depth > 0 || rt->draining) {
    rt->turn_end_once.push_back(std::move(callback));
    return false;
  }
  // Outside a batch or drain the callback is dropped uncalled, and true tells the caller so.
  unused = std::move(callback);
  return true;
}

std::uint64_t add_turn_end_callback(qor::SharedFn<void()> callback) {
  std::shared_ptr<const std::vector<qor::SharedFn<void()>>> previous;  // released after the runtime
  auto rt = runtime_mut();
  std::uint64_t id = rt->next_turn_end_id++;
  rt->turn_end_persistent.push_back({id, std::move(callback)});
  previous = rt->rebuild_turn_end_run();
  return id;
}

void remove_turn_end_callback(std::uint64_t id) {
  qor::SharedFn<void()> removed;  // both released after the runtime
  std::shared_ptr<const std::vector<qor::SharedFn<void()>>> previous;
  auto rt = runtime_mut();
  auto& list = rt->turn_end_persistent;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id == id) {
      removed = std::move(it->callback);
      // Erasing invalidates `it`, so the loop must end here.
      list.erase(it);
      previous = rt->rebuild_turn_end_run();
      return;
    }
  }
}

}  // namespace qor_reactive
