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
#include "qor/type_id.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/read_path.hpp"
#include "qor_reactive/value_cell.hpp"

namespace qor_reactive {

// An extra reference to the node's value cell, after recording the read; none (and nothing
// recorded) for a stale key or a node without a value.
CellRef tracked_value_cell(NodeKey key);

namespace detail {

[[noreturn]] void panic_write_during_read();
// "qor-reactive: read of disposed Signal created at <file:line:column> (use try_with ...)"
[[noreturn]] void panic_disposed_read(const qor::SourceLocation& created_at);

// The operations behind the typed handle, on the thread's runtime.
// Takes over the reference `cell` carries (released if the insertion panics). The location comes
// by value: in two registers, so the node's copy does not wait on stores to the caller's stack.
NodeKey insert_signal(ValueCell* cell, qor::SourceLocation created_at);
// The slow path of reads: the node's value cell, known to hold a value of type `type`, after
// recording the read. Panics as a disposed read for a stale key, a node without a value or a
// value of another type. The cell stays in place until the next reactive operation of this
// thread.
ValueCell* tracked_value(NodeKey key, qor::TypeId type, const qor::SourceLocation& created_at);
// The same without recording the read.
ValueCell* untracked_value(NodeKey key, qor::TypeId type, const qor::SourceLocation& created_at);
// Applies a write under the runtime borrow: a stale key records `loc` among the disposed writes;
// a cell of another type than `type` is left alone; otherwise `apply` runs with the cell held
// for writing and, when it answers true, the change is stamped, marked and a drain requested.
void write_value(NodeKey key, const qor::SourceLocation& loc, qor::TypeId type,
                 bool (*apply)(ValueCell& cell, void* context), void* context);

// Ends the cell's exclusive borrow on every exit path of a write.
struct CellWriteScope {
  explicit CellWriteScope(ValueCell* cell) noexcept : cell(cell) { cell->begin_write(); }
  CellWriteScope(const CellWriteScope&) = delete;
  CellWriteScope& operator=(const CellWriteScope&) = delete;
  ~CellWriteScope() { cell->end_write(); }
  ValueCell* cell;
};

// After a write the inline path applied: stamps and marks the change and, for the first write of
// a quiet period, asks the host for a drain (read_path.hpp holds the inline part).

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
    return Signal(detail::insert_signal(make_cell<T>(std::move(initial)).forget(), loc), loc);
  }

  // ---- Reads. A disposed signal, or one holding another type, panics "qor-reactive: read of
  // disposed Signal created at ..." except in try_with, which answers none.

  // A copy of the value, tracked.
  [[gnu::always_inline]] inline T get(
      qor::SourceLocation loc = qor::SourceLocation::current()) const {
    ValueCell* cell = detail::fast_value_cell<T>(key, true);
    if (cell == nullptr) [[unlikely]]
      cell = detail::tracked_value(key, qor::type_id<T>(), created_at);
    return copy_out(cell);
  }

  // A copy of the value; records nothing.
  T get_untracked() const {
    ValueCell* cell = detail::fast_value_cell<T>(key, false);
    if (cell == nullptr) [[unlikely]]
      cell = detail::untracked_value(key, qor::type_id<T>(), created_at);
    return copy_out(cell);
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
  // The copy is made with the runtime held, as every other use of the value is; a trivial copy
  // runs no code that could notice.
  static T copy_out(ValueCell* cell) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      return detail::TypedCell<T>::of(cell);
    } else {
      detail::ReadPathHold hold;
      return detail::TypedCell<T>::of(cell);
    }
  }

  template <class Apply>
  [[gnu::always_inline]] inline void write(const qor::SourceLocation& loc, Apply&& apply) const {
    ValueCell* cell = detail::fast_value_cell<T>(key, false);
    if (cell != nullptr && !cell->is_borrowed()) [[likely]] {
      bool changed;
      {
        detail::ReadPathHold hold;  // as the out-of-line write, under the runtime borrow
        detail::CellWriteScope scope(cell);
        changed = apply(*cell->get_if<T>());
      }
      if (changed) detail::finish_write_inline(key);
      return;
    }
    detail::write_value(
        key, loc, qor::type_id<T>(),
        [](ValueCell& cell, void* context) {
          return (*static_cast<std::remove_reference_t<Apply>*>(context))(*cell.get_if<T>());
        },
        &apply);
  }
};

}  // namespace qor_reactive
