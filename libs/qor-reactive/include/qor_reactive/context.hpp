#pragma once
// Contexts (values found by type from any scope below the owner that provides them) and cleanups
// (closures run when an owner is disposed, or before an observer's next run).

#include <optional>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/function.hpp"
#include "qor/type_id.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_reactive {

namespace detail {
// Stores `value` on `owner` under `type`; the replaced value (or `value` itself, on a stale
// owner) is dropped after the runtime is released.
void provide_context_box(OwnerKey owner, qor::TypeId type, qor::AnyBox value);
// Calls `copy` under the runtime borrow with the nearest value of `type` at or above the current
// owner; false (not called) when no live owner on the way provides one.
bool copy_context(qor::TypeId type, void (*copy)(const qor::AnyBox& value, void* out), void* out);
}  // namespace detail

// Stores `value` on `owner` under its type, replacing (and dropping) an earlier value of that
// type. On a stale owner the value is dropped.
template <class T>
void provide_context(OwnerKey owner, T value) {
  detail::provide_context_box(owner, qor::type_id<T>(), qor::AnyBox::make<T>(std::move(value)));
}

// A copy of the nearest value of type T at or above the current owner; none when no live owner
// on the way provides one.
template <class T>
std::optional<T> use_context() {
  std::optional<T> found;
  detail::copy_context(
      qor::type_id<T>(),
      [](const qor::AnyBox& value, void* out) {
        if (const T* typed = value.template get_if<T>())
          static_cast<std::optional<T>*>(out)->emplace(*typed);
      },
      &found);
  return found;
}

// Runs `cleanup` when the current owner is disposed; dropped unrun when that owner is stale.
void on_cleanup(qor::UniqueFunction<void()> cleanup);

// Runs `cleanup` before the running observer's next run, or at its disposal. False (nothing
// kept) outside a running observer or under untracked.
bool on_observer_cleanup(qor::UniqueFunction<void()> cleanup);

}  // namespace qor_reactive
