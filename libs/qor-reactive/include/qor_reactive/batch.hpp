#pragma once
// Batches and turn-end work: writes inside a batch are followed by one drain at the end of the
// outermost batch; turn-end callbacks run at the end of every drain round.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"

namespace qor_reactive {
namespace detail {

void enter_batch();
// Ends a batch; the outermost end drains when effects or one-shot callbacks wait.
void leave_batch();

// Lowers the depth when the batch closure unwinds; no drain runs then.
class BatchUnwindGuard {
 public:
  BatchUnwindGuard() = default;
  BatchUnwindGuard(const BatchUnwindGuard&) = delete;
  BatchUnwindGuard& operator=(const BatchUnwindGuard&) = delete;
  ~BatchUnwindGuard();
  void dismiss() noexcept { armed_ = false; }

 private:
  bool armed_ = true;
};

}  // namespace detail

// Calls `body` with drain requests held back; the effects its writes queue run once, in one
// drain, when the outermost batch ends (not when it ends inside a running drain).
template <class F>
std::invoke_result_t<F&> batch(F&& body) {
  using R = std::invoke_result_t<F&>;
  detail::enter_batch();
  detail::BatchUnwindGuard guard;
  if constexpr (std::is_void_v<R>) {
    body();
    guard.dismiss();
    detail::leave_batch();
  } else {
    R result = body();
    guard.dismiss();
    detail::leave_batch();
    return std::forward<R>(result);
  }
}

// Inside a batch or a drain: keeps `callback` for the end of the current drain round and answers
// false. Otherwise answers true and keeps nothing: the caller does the work now.
bool defer_to_turn_end(qor::UniqueFunction<void()> callback);

// Runs `callback` at the end of every drain round from now on, in registration order, until
// removed. Answers the id that removes it.
std::uint64_t add_turn_end_callback(qor::SharedFn<void()> callback);
// Releases the callback registered under `id`; an unknown id does nothing. A drain round already
// under way may still call it once.
void remove_turn_end_callback(std::uint64_t id);

}  // namespace qor_reactive
