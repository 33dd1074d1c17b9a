#pragma once
// A cell whose shared and exclusive borrows are checked at run time, in every build type.

#include <cstdint>
#include <optional>
#include <utility>

namespace qor {
namespace detail {
[[noreturn]] void panic_already_borrowed();          // "already borrowed"
[[noreturn]] void panic_already_mutably_borrowed();  // "already mutably borrowed"
}  // namespace detail

// Per-thread use only. Not movable: guards point at it.
template <class T>
class BorrowCell {
 public:
  // Shared borrow; several may be held at once.
  class Ref {
   public:
    Ref(Ref&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
      if (this != &other) {
        release();
        cell_ = std::exchange(other.cell_, nullptr);
      }
      return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { release(); }

    const T& operator*() const noexcept { return cell_->value_; }
    const T* operator->() const noexcept { return &cell_->value_; }
    const T& get() const noexcept { return cell_->value_; }

   private:
    friend class BorrowCell;
    explicit Ref(const BorrowCell* cell) noexcept : cell_(cell) { ++cell_->state_; }
    void release() noexcept {
      if (cell_ != nullptr) --std::exchange(cell_, nullptr)->state_;
    }
    const BorrowCell* cell_;
  };

  // Exclusive borrow.
  class RefMut {
   public:
    RefMut(RefMut&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
    RefMut& operator=(RefMut&& other) noexcept {
      if (this != &other) {
        release();
        cell_ = std::exchange(other.cell_, nullptr);
      }
      return *this;
    }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    ~RefMut() { release(); }

    T& operator*() const noexcept { return cell_->value_; }
    T* operator->() const noexcept { return &cell_->value_; }
    T& get() const noexcept { return cell_->value_; }

   private:
    friend class BorrowCell;
    explicit RefMut(BorrowCell* cell) noexcept : cell_(cell) { cell_->state_ = kExclusive; }
    void release() noexcept {
      if (cell_ != nullptr) std::exchange(cell_, nullptr)->state_ = 0;
    }
    BorrowCell* cell_;
  };

  BorrowCell() = default;
  explicit BorrowCell(T value) : value_(std::move(value)) {}
  template <class... Args>
  explicit BorrowCell(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
  BorrowCell(const BorrowCell&) = delete;
  BorrowCell& operator=(const BorrowCell&) = delete;

  // Panics "already mutably borrowed" while an exclusive borrow is held.
  Ref borrow() const {
    if (state_ < 0) detail::panic_already_mutably_borrowed();
    return Ref(this);
  }
  // Panics "already borrowed" while any borrow is held.
  RefMut borrow_mut() {
    if (state_ != 0) detail::panic_already_borrowed();
    return RefMut(this);
  }
  std::optional<Ref> try_borrow() const noexcept {
    if (state_ < 0) return std::nullopt;
    return Ref(this);
  }
  std::optional<RefMut> try_borrow_mut() noexcept {
    if (state_ != 0) return std::nullopt;
    return RefMut(this);
  }
  // True while any borrow, shared or exclusive, is held.
  bool is_borrowed() const noexcept { return state_ != 0; }
  bool is_mutably_borrowed() const noexcept { return state_ < 0; }

 private:
  static constexpr std::int32_t kExclusive = -1;
  T value_{};
  mutable std::int32_t state_ = 0;  // > 0: shared borrows, -1: exclusive
};

}  // namespace qor
