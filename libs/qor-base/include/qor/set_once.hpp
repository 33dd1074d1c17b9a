#pragma once
// Process-wide cells written at most once and readable from any thread.

#include <atomic>
#include <utility>

namespace qor {

// First value wins; later values are dropped. The stored value is never destroyed, so detached
// threads and at-exit code can keep reading it. Constant-initialised: safe as a namespace-scope
// or function-local static.
template <class T>
class SetOnce {
 public:
  constexpr SetOnce() noexcept = default;
  SetOnce(const SetOnce&) = delete;
  SetOnce& operator=(const SetOnce&) = delete;

  // True when this call stored the value.
  bool set(T value) {
    if (value_.load(std::memory_order_acquire) != nullptr) return false;
    T* fresh = new T(std::move(value));
    T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
      return true;
    }
    delete fresh;
    return false;
  }

  // nullptr until set.
  const T* get() const noexcept { return value_.load(std::memory_order_acquire); }
  bool is_set() const noexcept { return get() != nullptr; }

 private:
  std::atomic<T*> value_{nullptr};
};

}  // namespace qor
