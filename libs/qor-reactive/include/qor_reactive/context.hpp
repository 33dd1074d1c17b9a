#pragma once
// Contexts (values found by type from any scope below the owner that provides them) and cleanups
// (closures run when an owner is disposed, or before an observer's next run).

#include <optional>
#include <utility>

#include "qor/any_box.hpp"
#include "qor/function.hpp"
#include "qor/type_id.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/runtime.hpp"

namespace qor_reactive {

// Stores `value` on `owner` under its type, replacing (and dropping) an earlier value of that
// type. On a stale owner the value is dropped.
template <class T>
void provide_context(OwnerKey owner, T value) {
  qor::AnyBox box = qor::AnyBox::make<T>(std::move(value));
  qor::AnyBox replaced;  // dropped after the runtime is released
  auto rt = runtime_mut();
  Owner* target = rt->owners.get(owner);
  if (target == nullptr) return;
  replaced = std::exchange(target->contexts[qor::type_id<T>()], std::move(box));
}

// A copy of the nearest value of type T at or above the current owner; none when no live owner
// on the way provides one.
template <class T>
std::optional<T> use_context() {
  auto rt = runtime_mut();
  OwnerKey at = rt->current_owner;
  while (const Owner* owner = rt->owners.get(at)) {
    if (!owner->contexts.empty()) {
      auto found = owner->contexts.find(qor::type_id<T>());
      if (found != owner->contexts.end()) {
        const T* value = found->second.template get_if<T>();
        if (value == nullptr) return std::nullopt;
        return *value;
      }
    }
    at = owner->parent;
  }
  return std::nullopt;
}

// Runs `cleanup` when the current owner is disposed; dropped unrun when that owner is stale.
void on_cleanup(qor::UniqueFunction<void()> cleanup);

// Runs `cleanup` before the running observer's next run, or at its disposal. False (nothing
// kept) outside a running observer or under untracked.
bool on_observer_cleanup(qor::UniqueFunction<void()> cleanup);

}  // namespace qor_reactive
