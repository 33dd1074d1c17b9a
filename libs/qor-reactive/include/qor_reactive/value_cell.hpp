#pragma once
// The value cell of a signal node: a reference-counted cell with a borrow flag (many readers or
// one writer) holding one value together with its type identity. The value sits in the same
// allocation as the cell. Per-thread: the count and the flag are plain integers.

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "qor/type_id.hpp"
#include "qor_reactive/intrusive_ref.hpp"
#include "qor_reactive/node_blocks.hpp"

namespace qor_reactive {

namespace detail {
[[noreturn]] void panic_cell_written();  // "already mutably borrowed"
}  // namespace detail

class ValueCell : public detail::NodeBlocks {
 public:
  ValueCell(const ValueCell&) = delete;
  ValueCell& operator=(const ValueCell&) = delete;

  qor::TypeId type() const noexcept { return type_; }
  // nullptr on a type mismatch.
  template <class T>
  T* get_if() noexcept;

  // > 0: shared borrows; -1: exclusive.
  std::int32_t borrow_state() const noexcept { return borrow_; }
  bool is_borrowed() const noexcept { return borrow_ != 0; }
  // Panics "already mutably borrowed" under an exclusive borrow.
  void begin_read() {
    if (borrow_ < 0) detail::panic_cell_written();
    if (borrow_ == 0x7FFF) std::abort();  // a count that would wrap is a fatal trap
    ++borrow_;
  }
  void end_read() noexcept { --borrow_; }
  void begin_write() noexcept { borrow_ = -1; }
  void end_write() noexcept { borrow_ = 0; }

  std::uint32_t ref_count() const noexcept { return refs_; }
  void retain() noexcept {
    if (refs_ == 0xFFFF'FFFFu) std::abort();  // a count that would wrap is a fatal trap
    ++refs_;
  }
  void release() noexcept {
    if (--refs_ == 0) destroy_(this);
  }
  // Whether dropping the last reference runs no code but the freeing of the block (the value's
  // destructor is trivial): such a cell may be dropped while the runtime is held.
  bool drops_quietly() const noexcept { return quiet_; }
  // For the last reference: a cell that drops quietly and whose block is kept in the thread's
  // lists goes straight back to them, without the call through the destroy function. False
  // (nothing done) for any other cell.
  bool free_quietly() noexcept {
    if (quiet_class_ == detail::kNoBlockClass) return false;
    detail::free_block_of_class(this, quiet_class_);
    return true;
  }

 protected:
  ValueCell(qor::TypeId type, void (*destroy)(ValueCell*) noexcept, bool quiet,
            std::uint8_t block_class) noexcept
      : quiet_(quiet),
        quiet_class_(quiet ? block_class : detail::kNoBlockClass),
        type_(type),
        destroy_(destroy) {}
  ~ValueCell() = default;

 private:
  std::uint32_t refs_ = 1;
  std::int16_t borrow_ = 0;
  bool quiet_ = false;
  std::uint8_t quiet_class_ = detail::kNoBlockClass;  // the block's class when it drops quietly
  qor::TypeId type_;
  void (*destroy_)(ValueCell*) noexcept;
};

namespace detail {

template <class T>
class TypedCell final : public ValueCell {
 public:
  template <class... A>
  explicit TypedCell(A&&... args)
      : ValueCell(qor::type_id<T>(), &destroy, std::is_trivially_destructible_v<T>,
                  block_class_of<TypedCell>()),
        value_(std::forward<A>(args)...) {}

  T& value() noexcept { return value_; }
  // The value of a cell known to hold a T.
  static const T& of(ValueCell* cell) noexcept { return static_cast<TypedCell*>(cell)->value_; }

 private:
  static void destroy(ValueCell* cell) noexcept { delete static_cast<TypedCell*>(cell); }
  T value_;
};

}  // namespace detail

// Every cell holding a T is a TypedCell<T>: the value's address is known from the cell's, which
// spares the reads and writes a load and a null test.
template <class T>
T* ValueCell::get_if() noexcept {
  return type_ == qor::type_id<T>() ? &static_cast<detail::TypedCell<T>*>(this)->value() : nullptr;
}

// An owning reference to a cell.
using CellRef = IntrusiveRef<ValueCell>;

template <class T, class... A>
CellRef make_cell(A&&... args) {
  return CellRef::adopt(new detail::TypedCell<T>(std::forward<A>(args)...));
}

}  // namespace qor_reactive
