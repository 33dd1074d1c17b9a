#pragma once
// An owning handle to a reference-counted record that keeps its own count (`retain` and
// `release`, the last release destroying it). Per-thread, like the records it holds: copying
// costs a plain increment, not an atomic one.

#include <utility>

namespace qor_reactive {

template <class T>
class IntrusiveRef {
 public:
  IntrusiveRef() noexcept = default;
  // Takes over the reference `record` carries (a fresh record starts with one).
  static IntrusiveRef adopt(T* record) noexcept {
    IntrusiveRef ref;
    ref.record_ = record;
    return ref;
  }
  IntrusiveRef(const IntrusiveRef& other) noexcept : record_(other.record_) {
    if (record_ != nullptr) record_->retain();
  }
  IntrusiveRef(IntrusiveRef&& other) noexcept : record_(std::exchange(other.record_, nullptr)) {}
  // The new reference is taken (by the by-value parameter) before the old one is dropped.
  IntrusiveRef& operator=(IntrusiveRef other) noexcept {
    std::swap(record_, other.record_);
    return *this;
  }
  ~IntrusiveRef() {
    if (record_ != nullptr) record_->release();
  }

  T* get() const noexcept { return record_; }
  // Gives up the reference without releasing it: the caller has freed the record itself.
  T* forget() noexcept { return std::exchange(record_, nullptr); }
  // Takes over the reference `record` carries into a handle known to be empty (a node slot that
  // was emptied when it was freed): there is nothing to release.
  void fill_empty(T* record) noexcept { record_ = record; }
  T* operator->() const noexcept { return record_; }
  T& operator*() const noexcept { return *record_; }
  explicit operator bool() const noexcept { return record_ != nullptr; }

 private:
  T* record_ = nullptr;
};

}  // namespace qor_reactive
