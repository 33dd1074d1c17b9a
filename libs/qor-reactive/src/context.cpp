// Contexts and cleanup registration.

#include "qor_reactive/context.hpp"

#include "runtime_impl.hpp"

namespace qor_reactive {
namespace detail {

// Contexts are stored by type on owners and looked up from the current owner through its parents;
// cleanups attach to the current owner or to the observer on top of the stack. Refused or replaced
// values move into locals declared before the borrow, so they are destroyed after it ends.
void provide_context_box(OwnerKey owner, qor::TypeId type, qor::AnyBox value) {
  qor::AnyBox replaced;  // dropped after the runtime is released
  auto rt = runtime_mut();
  Owner* target = rt->owners.get(owner);
  if (target == nullptr) {
    replaced = std::move(value);
    return;
  }
  replaced = std::exchange(target->contexts[type], std::move(value));
}

bool copy_context(qor::TypeId type, void (*copy)(const qor::AnyBox& value, void* out), void* out) {
  auto rt = runtime_mut();
  OwnerKey at = rt->current_owner;
  // The nearest owner holding the type wins; a key naming no live owner ends the walk.
  while (const Owner* owner = rt->owners.get(at)) {
    if (!owner->contexts.empty()) {
      auto found = owner->contexts.find(type);
      if (found != owner->contexts.end()) {
        // Runs with the runtime still held, so `copy` must not use reactive operations.
        copy(found->second, out);
        return true;
      }
    }
    at = owner->parent;
  }
  return false;
}

}  // namespace detail

void on_cleanup(qor::UniqueFunction<void()> cleanup) {
  qor::UniqueFunction<void()> unused;  // dropped after the runtime
  auto rt = runtime_mut();
  if (Owner* owner = rt->owners.get(rt->current_owner)) {
    owner->cleanups.push_back(std::move(cleanup));
  } else {
    // Without a live current owner the cleanup is dropped uncalled.
    unused = std::move(cleanup);
  }
}

bool on_observer_cleanup(qor::UniqueFunction<void()> cleanup) {
  qor::UniqueFunction<void()> unused;
  auto rt = runtime_mut();
  if (!rt->observer_stack.empty()) {
    NodeKey key = rt->observer_stack.back();
    // The null observer has no node, so inside `untracked` this refuses the cleanup even if an
    // outer observer is running.
    if (ReactiveNode* node = rt->nodes.get(key)) {
      rt->cold(key).cleanups.push_back(std::move(cleanup));
      node->has_cleanups = true;
      return true;
    }
  }
  unused = std::move(cleanup);
  return false;
}

}  // namespace qor_reactive
