// Cleanup registration.

#include "qor_reactive/context.hpp"

namespace qor_reactive {

void on_cleanup(qor::UniqueFunction<void()> cleanup) {
  qor::UniqueFunction<void()> unused;  // dropped after the runtime
  auto rt = runtime_mut();
  if (Owner* owner = rt->owners.get(rt->current_owner)) {
    owner->cleanups.push_back(std::move(cleanup));
  } else {
    unused = std::move(cleanup);
  }
}

bool on_observer_cleanup(qor::UniqueFunction<void()> cleanup) {
  qor::UniqueFunction<void()> unused;
  auto rt = runtime_mut();
  if (!rt->observer_stack.empty()) {
    NodeKey key = rt->observer_stack.back();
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
