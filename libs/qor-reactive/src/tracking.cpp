// The observer stack, triggers and the pull side of derived nodes.

#include "qor_reactive/tracking.hpp"

#include <exception>
#include <vector>

#include "qor/panic.hpp"
#include "qor_reactive/signal.hpp"
#include "runtime_impl.hpp"

namespace qor_reactive {

void track(NodeKey key) { runtime_mut()->track_read(key); }

void pop_observer() { runtime_mut()->pop_observer_entry(); }

std::optional<NodeKey> current_observer() {
  auto rt = runtime_mut();
  // Version 0 marks the null observer, so untracked code gets nullopt even when an outer run's
  // entry lies deeper in the stack.
  if (rt->observer_stack.empty() || rt->observer_stack.back().version == 0) return std::nullopt;
  return rt->observer_stack.back();
}

void end_tracking() {
  auto rt = runtime_mut();
  if (rt->observer_stack.empty() || rt->observer_stack.back().version == 0) return;
  // The run's entry becomes the null observer; whoever pops the run's entry pops this one.
  rt->observer_stack.replace_back(kNullObserver);
  rt->refresh_observer();
}

void ObserverPopGuard::pop_after_unwind() {
  // Only reached while unwinding; a runtime that is still borrowed then is a second failure.
  RuntimeCell* cell = detail::runtime_slot.peek();
  if (cell == nullptr) return;
  auto rt = cell->try_borrow_mut();
  if (!rt) std::terminate();
  (*rt)->pop_observer_entry();
}

Trigger Trigger::create(qor::SourceLocation loc) {
  auto rt = runtime_mut();
  return Trigger{rt->insert_trigger_node(rt->current_owner, loc), loc};
}

void Trigger::notify() const {
  bool request;
  {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    if (node == nullptr) {
      // One fixed location for every caller: the set holds one entry however often it happens.
      static constexpr qor::SourceLocation kNotifyLocation = qor::SourceLocation::current();
      rt->record_disposed_write(kNotifyLocation);
      return;
    }
    if (!node->value) return;
    CellRef cell = node->value;
    if (cell->is_borrowed()) detail::panic_write_during_read();
    std::uint64_t* counter = cell->get_if<std::uint64_t>();
    if (counter == nullptr) return;
    ++*counter;  // wraps at the top
    request = rt->change_step(key, *node);
  }
  if (request) detail::request_drain();
}

NodeKey create_derived(DeriveFn derive, EqualsFn equals, qor::SourceLocation loc) {
  NodeKey key;
  {
    auto rt = runtime_mut();
    key = rt->insert_derived_node(rt->current_owner, std::move(derive), equals, loc);
    rt->node(key).state = kDirty;  // computed on first use
  }
  // Called after the borrow ends, because the update borrows the runtime again. The first value is
  // thus computed before the key is returned, and an exception from derive leaves through here.
  update_if_necessary(key);
  return key;
}

// Pulls a derived node up to date: a clean one returns at once, kCheck first updates the sources
// and may end without a rerun, and other states go straight to the rerun.
void update_if_necessary(NodeKey key) {
  std::uint8_t state;
  {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    if (node == nullptr || node->kind != NodeKind::Derived || node->state == kClean) return;
    state = node->state;
  }
  if (state == kCheck) {
    auto [sources, computed_at] = runtime_mut()->sources_snapshot(key);
    bool changed = false;
    for (NodeKey source : sources) {
      update_if_necessary(source);
      auto rt = runtime_mut();
      const ReactiveNode* read = rt->nodes.get(source);
      // A source that last changed at clock 5 leaves a node computed at 6 valid; one that changed
      // at 8 forces a rerun. A source freed meanwhile does not count as changed.
      if (read != nullptr && read->changed_at > computed_at) changed = true;
    }
    if (!changed) {
      auto rt = runtime_mut();
      // Looked up again because the source updates ran with the runtime released, and the node may
      // be gone.
      if (ReactiveNode* node = rt->nodes.get(key)) node->state = kClean;
      return;
    }
  }
  DeriveFn derive;
  std::vector<Cleanup> cleanups;
  {
    auto rt = runtime_mut();
    derive = rt->derived_fn(key);
    if (!derive) return;
    // The old sources are dropped before the rerun, which then records only what it reads this
    // time.
    cleanups = rt->clear_sources(key);
  }
  // The exchange moves each cleanup out before calling it, so its captures are destroyed before
  // the next one runs.
  for (Cleanup& cleanup : cleanups) std::exchange(cleanup, nullptr)();
  cleanups.clear();
  runtime_mut()->push_observer(key);
  CellRef value;
  {
    // If derive throws, the guard pops the observer and nothing is stored; on success it is
    // dismissed and pop_observer does the work.
    ObserverPopGuard guard;
    value = (*derive)();
    guard.dismiss();
  }
  pop_observer();
  store_derived_value(key, std::move(value));
}

void store_derived_value(NodeKey key, CellRef value) {
  // Declared before the borrow so that it is destroyed after it: dropping a value can run
  // destructors that use the runtime.
  CellRef replaced;  // dropped after the runtime is released
  auto rt = runtime_mut();
  ReactiveNode& node = rt->node(key);
  EqualsFn equals = rt->cold(key).equals;
  if (node.value && equals != nullptr && value) {
    node.value->begin_read();
    bool equal;
    try {
      equal = equals(*node.value.get(), *value.get());
    } catch (...) {
      node.value->end_read();
      throw;
    }
    node.value->end_read();
    node.computed_at = rt->clock;
    node.state = kClean;
    // The old value and changed_at stay as they were, so dependents in kCheck can turn clean
    // without rerunning.
    if (equal) {
      replaced = std::move(value);
      return;
    }
  }
  node.computed_at = rt->clock;
  node.state = kClean;
  replaced = std::exchange(node.value, std::move(value));
  node.changed_at = rt->clock;
  // Moves time past this change: with the clock at 5, the node gets changed_at 5 and a dependent
  // computed next gets at least 6, so 5 > 6 fails and it stays valid.
  rt->clock += 1;
}

}  // namespace qor_reactive
