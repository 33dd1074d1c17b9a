#pragma once
// Scopes: untracked runs a closure without recording its reads; with_owner runs it under a given
// owner. Both restore what they changed on every exit path.

#include <type_traits>
#include <utility>

#include "qor_reactive/keys.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_reactive {
namespace detail {

void push_null_observer();
// Makes `owner` current and answers the owner that was.
OwnerKey exchange_current_owner(OwnerKey owner);

// Puts the saved owner back when the closure unwinds.
class OwnerRestoreGuard {
 public:
  explicit OwnerRestoreGuard(OwnerKey saved) noexcept : saved_(saved) {}
  OwnerRestoreGuard(const OwnerRestoreGuard&) = delete;
  OwnerRestoreGuard& operator=(const OwnerRestoreGuard&) = delete;
  ~OwnerRestoreGuard();
  void dismiss() noexcept { armed_ = false; }

 private:
  OwnerKey saved_;
  bool armed_ = true;
};

}  // namespace detail

// Calls `body`; no read inside it becomes a dependency of the running observer.
template <class F>
std::invoke_result_t<F&> untracked(F&& body) {
  using R = std::invoke_result_t<F&>;
  detail::push_null_observer();
  ObserverPopGuard guard;
  if constexpr (std::is_void_v<R>) {
    body();
    guard.dismiss();
    pop_observer();
  } else {
    R result = body();
    guard.dismiss();
    pop_observer();
    return std::forward<R>(result);
  }
}

// Calls `body` with `owner` as the current owner (stored as given, live or not).
template <class F>
std::invoke_result_t<F&> with_owner(OwnerKey owner, F&& body) {
  using R = std::invoke_result_t<F&>;
  OwnerKey saved = detail::exchange_current_owner(owner);
  detail::OwnerRestoreGuard guard(saved);
  if constexpr (std::is_void_v<R>) {
    body();
    guard.dismiss();
    set_current_owner(saved);
  } else {
    R result = body();
    guard.dismiss();
    set_current_owner(saved);
    return std::forward<R>(result);
  }
}

}  // namespace qor_reactive
