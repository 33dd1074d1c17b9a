/*
 * Provides two ways to hold a callable: a shared, immutable std::function, and a move-only closure
 * with its own small buffer. The move-only one erases the callable's type by pairing raw storage
 * with a pointer to a static table of functions for that type. Construction picks the inline or
 * the heap table, and calls, moves and destruction then go through it without knowing which was
 * chosen. The table pointer also marks emptiness: null means the storage holds nothing.
 */
#pragma once
// Closures: shared handlers (SharedFn) and move-only one-shot or owning closures
// (UniqueFunction).

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace qor {

// Copying shares; identity is `a.get() == b.get()`; released with its last holder.
template <class Sig>
using SharedFn = std::shared_ptr<const std::function<Sig>>;

// The callable must be copyable, as std::function requires, even though copies of the result only
// share it.
template <class Sig, class F>
SharedFn<Sig> share_fn(F&& f) {
  return std::make_shared<const std::function<Sig>>(std::forward<F>(f));
}

namespace detail {
[[noreturn]] void panic_empty_unique_function();
}  // namespace detail

template <class Sig>
class UniqueFunction;

// A move-only closure (it may capture move-only values). Captures up to kInlineSize bytes that
// move without throwing live inside the object, so posting small tasks does not allocate.
template <class R, class... A>
class UniqueFunction<R(A...)> {
 public:
  // With 8-byte pointers this is 32 bytes: a lambda capturing four pointers stays inline, one
  // capturing five goes to the heap.
  static constexpr std::size_t kInlineSize = 4 * sizeof(void*);

  UniqueFunction() noexcept = default;
  UniqueFunction(std::nullptr_t) noexcept {}

  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, UniqueFunction> &&
           std::is_invocable_r_v<R, std::decay_t<F>&, A...>) UniqueFunction(F&& f) {
    using D = std::decay_t<F>;
    if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D>) {
      if (f == nullptr) return;  // a null function pointer makes an empty closure
    }
    if constexpr (kFitsInline<D>) {
      ::new (static_cast<void*>(&storage_)) D(std::forward<F>(f));
      ops_ = &kInlineOps<D>;
    } else {
      D* heap = new D(std::forward<F>(f));
      ::new (static_cast<void*>(&storage_)) D*(heap);
      ops_ = &kHeapOps<D>;
    }
  }

  UniqueFunction(UniqueFunction&& other) noexcept { take(other); }
  UniqueFunction& operator=(UniqueFunction&& other) noexcept {
    if (this != &other) {
      // Must come before take(), which overwrites the storage without destroying what is there
      // and, when other is empty, leaves ops_ as it finds it.
      reset();
      take(other);
    }
    return *this;
  }
  UniqueFunction& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }
  UniqueFunction(const UniqueFunction&) = delete;
  UniqueFunction& operator=(const UniqueFunction&) = delete;
  ~UniqueFunction() { reset(); }

  explicit operator bool() const noexcept { return ops_ != nullptr; }

  // Calling an empty closure panics.
  R operator()(A... args) {
    if (ops_ == nullptr) detail::panic_empty_unique_function();
    return ops_->invoke(&storage_, std::forward<A>(args)...);
  }

  // Destroys the captures now.
  void reset() noexcept {
    if (ops_ != nullptr) {
      // Cleared before the captures are destroyed, so a capture's destructor that reaches this
      // object again finds it empty and cannot destroy them twice.
      const Ops* ops = std::exchange(ops_, nullptr);
      ops->destroy(&storage_);
    }
  }

 private:
  struct Ops {
    R (*invoke)(void* storage, A&&... args);
    void (*relocate)(void* to, void* from) noexcept;  // move-construct into `to`, destroy `from`
    void (*destroy)(void* storage) noexcept;
  };

  struct alignas(std::max_align_t) Storage {
    unsigned char bytes[kInlineSize];
  };

  // The nothrow move is required because relocation is noexcept: an exception there would end the
  // program. Callables that fail any of the three tests are kept on the heap.
  template <class D>
  static constexpr bool kFitsInline =
      sizeof(D) <= kInlineSize &&
      alignof(D) <= alignof(Storage) && std::is_nothrow_move_constructible_v<D>;

  template <class D>
  static R call(D& f, A&&... args) {
    // A void signature accepts a callable that returns something and drops the result.
    if constexpr (std::is_void_v<R>) {
      std::invoke(f, std::forward<A>(args)...);
    } else {
      return std::invoke(f, std::forward<A>(args)...);
    }
  }

  template <class D>
  static R invoke_inline(void* storage, A&&... args) {
    return call<D>(*std::launder(static_cast<D*>(storage)), std::forward<A>(args)...);
  }
  template <class D>
  static void relocate_inline(void* to, void* from) noexcept {
    D* src = std::launder(static_cast<D*>(from));
    ::new (to) D(std::move(*src));
    src->~D();
  }
  template <class D>
  static void destroy_inline(void* storage) noexcept {
    std::launder(static_cast<D*>(storage))->~D();
  }
  template <class D>
  static constexpr Ops kInlineOps{&invoke_inline<D>, &relocate_inline<D>, &destroy_inline<D>};

  template <class D>
  static R invoke_heap(void* storage, A&&... args) {
    return call<D>(**std::launder(static_cast<D**>(storage)), std::forward<A>(args)...);
  }
  // Only the pointer moves, so the callable keeps its address and its move constructor is not run.
  // The old pointer needs no destruction.
  template <class D>
  static void relocate_heap(void* to, void* from) noexcept {
    ::new (to) D*(*std::launder(static_cast<D**>(from)));
  }
  template <class D>
  static void destroy_heap(void* storage) noexcept {
    delete *std::launder(static_cast<D**>(storage));
  }
  template <class D>
  static constexpr Ops kHeapOps{&invoke_heap<D>, &relocate_heap<D>, &destroy_heap<D>};

  // Requires this object to be empty. Afterwards other is empty too, since relocate has already
  // ended the life of its stored object.
  void take(UniqueFunction& other) noexcept {
    if (other.ops_ != nullptr) {
      other.ops_->relocate(&storage_, &other.storage_);
      ops_ = std::exchange(other.ops_, nullptr);
    }
  }

  // Left uninitialised; its bytes mean something only while ops_ is set.
  Storage storage_;
  const Ops* ops_ = nullptr;
};

}  // namespace qor
