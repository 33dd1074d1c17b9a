#pragma once
// Dependency tracking: the observer stack, triggers and derived nodes.

#include <cstdint>
#include <optional>

#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/value_cell.hpp"

namespace qor_reactive {

// Records `key` as a dependency of the running observer (used to read a trigger).
void track(NodeKey key);
// Removes the top observer entry, whatever it is; nothing on an empty stack.
void pop_observer();
// The top entry; none when the stack is empty or the null observer is on top.
std::optional<NodeKey> current_observer();
// Inside a running effect or derived body: the rest of this run records no reads (nor observer
// cleanups), as if it continued under `untracked`, without a scope to close. Reads before the
// call stay dependencies; the next run tracks from its start again. Bodies run from inside this
// one still track their own reads. Nothing outside a tracked run.
void end_tracking();

// Pops the observer entry when the code between push and pop unwinds.
class ObserverPopGuard {
 public:
  ObserverPopGuard() = default;
  ObserverPopGuard(const ObserverPopGuard&) = delete;
  ObserverPopGuard& operator=(const ObserverPopGuard&) = delete;
  ~ObserverPopGuard() {
    if (armed_) pop_after_unwind();
  }
  void dismiss() noexcept { armed_ = false; }

 private:
  static void pop_after_unwind();
  bool armed_ = true;
};

// A signal without a value of its own: announces that something changed without carrying what.
class Trigger {
 public:
  static Trigger create(qor::SourceLocation loc = qor::SourceLocation::current());

  // Marks the readers of the trigger. A trigger whose owner was disposed is recorded once among
  // the disposed writes and otherwise ignored.
  void notify() const;
  // Records the trigger as a dependency of the running observer.
  void track() const { qor_reactive::track(key); }

  NodeKey key;
  qor::SourceLocation created_at;
};

// A derived node's computation returns its new value in a fresh cell.
using DeriveFn = qor::SharedFn<CellRef()>;
using EqualsFn = bool (*)(ValueCell& old_value, ValueCell& new_value);

// Derived nodes: a computed value with an optional equality test. An equal new value keeps the
// node's change stamp, so nothing behind it sees a change.
NodeKey create_derived(DeriveFn derive, EqualsFn equals,
                       qor::SourceLocation loc = qor::SourceLocation::current());
// Brings a derived node up to date, recomputing only when a source really changed.
void update_if_necessary(NodeKey key);
void store_derived_value(NodeKey key, CellRef value);

}  // namespace qor_reactive
