#pragma once
// Per-thread records with a defined lifetime: created on first use, torn down newest first at
// thread exit (or on request), and still answerable afterwards.
//
//   thread_local constinit qor::ThreadSlot<Runtime> runtime_slot{"runtime"};
//
// The slot itself is trivially destructible, so it stays readable while other per-thread objects
// are destroyed; a record's destructor reaches older records with peek(), never get().

#include <cstdint>
#include <type_traits>

namespace qor {
namespace detail {

enum class SlotState : std::uint8_t { Empty = 0, Creating = 1, Alive = 2, Dead = 3 };

// The untyped part of a slot, known to the thread's reaper.
class SlotBase {
 public:
  constexpr SlotBase(const char* name, void (*destroy)(SlotBase*) noexcept) noexcept
      : name_(name), destroy_(destroy) {}

 protected:
  friend struct SlotRegistry;
  // Runs on first creation or teardown; remembers the slot for this thread.
  void enroll();
  [[noreturn]] void panic_reentrant() const;
  [[noreturn]] static void panic_destroyed();
  static bool thread_exited() noexcept;

  const char* name_;
  void (*destroy_)(SlotBase*) noexcept;
  void* value_ = nullptr;
  SlotState state_ = SlotState::Empty;
  bool enrolled_ = false;
};

}  // namespace detail

template <class T>
class ThreadSlot : private detail::SlotBase {
 public:
  explicit constexpr ThreadSlot(const char* name) noexcept : SlotBase(name, &destroy_value) {}
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  // Creates the record on first use. Panics "<name>: reentrant init" while it is being created and
  // "cannot access a Thread Local Storage value during or after destruction" once it is torn down.
  T& get() {
    if (state_ == detail::SlotState::Alive) [[likely]]
      return *static_cast<T*>(value_);
    return create();
  }

  // The record when alive, else nullptr; never creates.
  T* peek() noexcept {
    return state_ == detail::SlotState::Alive ? static_cast<T*>(value_) : nullptr;
  }

  // Destroys the record (if any); later get() panics, peek() answers nullptr.
  void teardown() noexcept { destroy_value(this); }

 private:
  // The first use on this thread, kept out of line so that get() stays a load and a compare.
  [[gnu::noinline]] T& create() {
    if (state_ == detail::SlotState::Creating) panic_reentrant();
    if (state_ == detail::SlotState::Dead || thread_exited()) panic_destroyed();
    if (!enrolled_) enroll();
    state_ = detail::SlotState::Creating;
    try {
      value_ = new T();
    } catch (...) {
      state_ = detail::SlotState::Empty;
      throw;
    }
    state_ = detail::SlotState::Alive;
    return *static_cast<T*>(value_);
  }

  static void destroy_value(detail::SlotBase* base) noexcept {
    auto* self = static_cast<ThreadSlot*>(base);
    if (self->state_ == detail::SlotState::Creating) return;  // its creator still runs
    if (!self->enrolled_) self->enroll();
    T* value = static_cast<T*>(self->value_);
    self->value_ = nullptr;
    self->state_ = detail::SlotState::Dead;
    delete value;
  }
};

// Tears down all live slots of this thread, newest first. The launch step calls it on the main
// thread after the main loop returns; other threads get it at thread exit.
void teardown_thread_state() noexcept;

// Teardown, then every slot of this thread may be created again.
void reset_thread_state_for_tests() noexcept;

}  // namespace qor
