// Batch depth and turn-end registration.

#include "qor_reactive/batch.hpp"

#include <exception>

#include "qor_reactive/drain.hpp"
#include "qor_reactive/runtime.hpp"

namespace qor_reactive {
namespace detail {

void enter_batch() { runtime_mut()->batch_depth += 1; }

void leave_batch() {
  bool drain;
  {
    auto rt = runtime_mut();
    if (rt->batch_depth > 0) rt->batch_depth -= 1;
    drain = rt->batch_depth == 0 && !rt->draining &&
            (!rt->pending_effects.empty() || !rt->turn_end_once.empty());
  }
  if (drain) drain_effects();
}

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
  unused = std::move(callback);
  return true;
}

void add_turn_end_callback(qor::SharedFn<void()> callback) {
  runtime_mut()->turn_end_persistent.push_back(std::move(callback));
}

}  // namespace qor_reactive
