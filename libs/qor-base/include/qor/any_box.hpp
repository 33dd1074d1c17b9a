#pragma once
// Type-erased values that keep their type identity: AnyBox owns, AnyRef borrows.

#include <type_traits>
#include <utility>

#include "qor/type_id.hpp"

namespace qor {

// Owning, move-only box of one value of any type (or nothing).
class AnyBox {
 public:
  AnyBox() noexcept = default;
  AnyBox(AnyBox&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)),
        type_(std::exchange(other.type_, nullptr)),
        destroy_(std::exchange(other.destroy_, nullptr)) {}
  AnyBox& operator=(AnyBox&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
      type_ = std::exchange(other.type_, nullptr);
      destroy_ = std::exchange(other.destroy_, nullptr);
    }
    return *this;
  }
  AnyBox(const AnyBox&) = delete;
  AnyBox& operator=(const AnyBox&) = delete;
  ~AnyBox() { reset(); }

  template <class T, class... A>
  static AnyBox make(A&&... args) {
    static_assert(std::is_same_v<T, std::remove_cvref_t<T>>, "box a plain value type");
    AnyBox box;
    box.ptr_ = new T(std::forward<A>(args)...);
    box.type_ = type_id<T>();
    box.destroy_ = [](void* p) noexcept { delete static_cast<T*>(p); };
    return box;
  }

  // nullptr when empty.
  TypeId type() const noexcept { return type_; }
  bool has_value() const noexcept { return ptr_ != nullptr; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // nullptr on a type mismatch or when empty.
  template <class T>
  T* get_if() noexcept {
    return type_ == type_id<T>() ? static_cast<T*>(ptr_) : nullptr;
  }
  template <class T>
  const T* get_if() const noexcept {
    return type_ == type_id<T>() ? static_cast<const T*>(ptr_) : nullptr;
  }

  // Destroys the value now.
  void reset() noexcept {
    if (ptr_ != nullptr) {
      void* p = std::exchange(ptr_, nullptr);
      type_ = nullptr;
      std::exchange(destroy_, nullptr)(p);
    }
  }

 private:
  void* ptr_ = nullptr;
  TypeId type_ = nullptr;
  void (*destroy_)(void*) noexcept = nullptr;
};

// Borrowed view of a record and its identity; the record must outlive the view.
class AnyRef {
 public:
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, AnyRef> &&
           !std::is_same_v<std::remove_cvref_t<T>, AnyBox>) AnyRef(const T& value)
  noexcept : ptr_(&value), type_(type_id<T>()) {}

  TypeId type() const noexcept { return type_; }

  template <class T>
  const T* get_if() const noexcept {
    return type_ == type_id<T>() ? static_cast<const T*>(ptr_) : nullptr;
  }

 private:
  const void* ptr_;
  TypeId type_;
};

}  // namespace qor
