#pragma once
// Typed signals: a copyable handle to a signal node holding a value of type T.
//
// Reads record a dependency of the running observer (except get_untracked); writes stamp the
// node, mark its readers and, for the first write of a quiet period, ask the host for a drain.
// Main thread only: a handle means something only on the thread that created it.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/runtime.hpp"
#include "qor_reactive/value_cell.hpp"

namespace qor_reactive {

// An extra reference to the node's value cell, after recording the read; none (and nothing
// recorded) for a stale key or a node without a value.
inline CellRef tracked_value_cell(NodeKey key) {
  auto rt = runtime_mut();
  ReactiveNode* node = rt->nodes.get(key);
  if (node == nullptr || !node->value) return {};
  rt->track_read(key, node);
  return node->value;
}

namespace detail {

// Ends the cell's exclusive borrow on every exit path of a write.
struct CellWriteScope {
  explicit CellWriteScope(ValueCell* cell) noexcept : cell(cell) { cell->begin_write(); }
  CellWriteScope(const CellWriteScope&) = delete;
  CellWriteScope& operator=(const CellWriteScope&) = delete;
  ~CellWriteScope() { cell->end_write(); }
  ValueCell* cell;
};

struct CellReadScope {
  explicit CellReadScope(ValueCell* cell) : cell(cell) { cell->begin_read(); }
  CellReadScope(const CellReadScope&) = delete;
  CellReadScope& operator=(const CellReadScope&) = delete;
  ~CellReadScope() { cell->end_read(); }
  ValueCell* cell;
};

}  // namespace detail

template <class T>
class Signal {
 public:
  using value_type = T;

  Signal() = default;
  Signal(NodeKey key, qor::SourceLocation created_at) noexcept : key(key), created_at(created_at) {}

  // A new signal under the current owner. Marks nothing and requests no drain.
  static Signal create(T initial, qor::SourceLocation loc = qor::SourceLocation::current()) {
    CellRef cell = make_cell<T>(std::move(initial));
    auto rt = runtime_mut();
    NodeKey key = rt->insert_signal_node(rt->current_owner, std::move(cell), loc);
    return Signal(key, loc);
  }

  // ---- Reads. A disposed signal, or one holding another type, panics "qor-reactive: read of
  // disposed Signal created at ..." except in try_with, which answers none.

  // A copy of the value, tracked. Always inlined: in a body that reads many signals the call's
  // register saves and the lookups' reloads cost as much as the read itself.
  [[gnu::always_inline]] inline T get(
      qor::SourceLocation loc = qor::SourceLocation::current()) const {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    if (node == nullptr || !node->value) detail::panic_disposed_read(created_at);
    rt->track_read(key, node);
    ValueCell* cell = node->value.get();
    const T* value = cell->get_if<T>();
    if (value == nullptr) detail::panic_disposed_read(created_at);
    // No test of the cell's write borrow: a cell is written only inside write() below, under
    // the runtime borrow this read has just taken, so it cannot be mid-write here.
    return *value;
  }

  // A copy of the value; records nothing.
  T get_untracked() const {
    auto rt = runtime_mut();
    ReactiveNode* node = rt->nodes.get(key);
    const T* value = node != nullptr && node->value ? node->value->get_if<T>() : nullptr;
    if (value == nullptr) detail::panic_disposed_read(created_at);
    return *value;  // not mid-write: see get()
  }

  // Calls `reader` with the value, tracked; the runtime is free while it runs, but writing this
  // signal from inside it panics. For a reader returning nothing, answers whether it ran.
  template <class F>
  auto try_with(F&& reader) const {
    using R = std::invoke_result_t<F&, const T&>;
    CellRef cell = tracked_value_cell(key);
    if constexpr (std::is_void_v<R>) {
      if (!cell) return false;
      detail::CellReadScope scope(cell.get());
      const T* value = cell->get_if<T>();
      if (value == nullptr) return false;
      reader(*value);
      return true;
    } else {
      using Result = std::optional<std::remove_cvref_t<R>>;
      if (!cell) return Result();
      detail::CellReadScope scope(cell.get());
      const T* value = cell->get_if<T>();
      if (value == nullptr) return Result();
      return Result(reader(*value));
    }
  }

  template <class F>
  auto with(F&& reader, qor::SourceLocation loc = qor::SourceLocation::current()) const {
    using R = std::invoke_result_t<F&, const T&>;
    if constexpr (std::is_void_v<R>) {
      if (!try_with(std::forward<F>(reader))) detail::panic_disposed_read(created_at);
    } else {
      auto result = try_with(std::forward<F>(reader));
      if (!result) detail::panic_disposed_read(created_at);
      return std::move(*result);
    }
  }

  // ---- Writes. A write to a disposed signal records the call site among the disposed writes
  // and changes nothing; a write from inside a reader of the same signal panics.

  // Replaces the value; always counts as a change. The old value is dropped after the runtime
  // is released.
  void set(T value, qor::SourceLocation loc = qor::SourceLocation::current()) const {
    write(loc, [&value](T& stored) {
      using std::swap;
      swap(stored, value);
      return true;
    });
  }

  // Replaces the value only when it differs by T's equality.
  void set_if_changed(T value, qor::SourceLocation loc = qor::SourceLocation::current())
      const requires std::equality_comparable<T> {
    write(loc, [&value](T& stored) {
      if (stored == value) return false;
      using std::swap;
      swap(stored, value);
      return true;
    });
  }

  // Calls `change` once with the stored value, under the runtime borrow (it must not use
  // reactive operations); always counts as a change.
  template <class F>
  void update(F&& change, qor::SourceLocation loc = qor::SourceLocation::current()) const {
    write(loc, [&change](T& stored) {
      change(stored);
      return true;
    });
  }

  friend bool operator==(const Signal& a, const Signal& b) noexcept { return a.key == b.key; }

  NodeKey key;
  qor::SourceLocation created_at;

 private:
  template <class Apply>
  [[gnu::always_inline]] inline void write(const qor::SourceLocation& loc, Apply&& apply) const {
    bool request;  // the drain is requested with the runtime free
    {
      auto rt = runtime_mut();
      ReactiveNode* node = rt->nodes.get(key);
      if (node == nullptr) {
        rt->record_disposed_write(loc);
        return;
      }
      if (!node->value) return;
      ValueCell* cell = node->value.get();
      if (cell->is_borrowed()) detail::panic_write_during_read();
      T* stored = cell->get_if<T>();
      if (stored == nullptr) return;
      bool changed;
      {
        detail::CellWriteScope scope(cell);
        changed = apply(*stored);
      }
      if (!changed) return;
      request = rt->change_step(key, *node);
    }
    if (request) detail::request_drain();
  }
};

}  // namespace qor_reactive
