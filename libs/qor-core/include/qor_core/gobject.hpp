#pragma once
// Owning references to GObjects (native widgets travel through the core as GObject*).

#include <glib-object.h>

#include <utility>

namespace qor_core {

// One strong reference, released with the holder. Null is allowed.
class GRef {
 public:
  GRef() noexcept = default;
  GRef(std::nullptr_t) noexcept {}
  // Takes over a reference the caller owns.
  static GRef adopt(GObject* object) noexcept { return GRef(object); }
  // Takes a new reference; a floating reference is sunk.
  static GRef retain(GObject* object) noexcept {
    if (object != nullptr) g_object_ref_sink(object);
    return GRef(object);
  }

  GRef(const GRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  GRef& operator=(const GRef& other) noexcept {
    GRef(other).swap(*this);
    return *this;
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    GRef(std::move(other)).swap(*this);
    return *this;
  }
  ~GRef() { reset(); }

  GObject* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller.
  GObject* release() noexcept { return std::exchange(object_, nullptr); }
  void reset() noexcept {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }
  void swap(GRef& other) noexcept { std::swap(object_, other.object_); }

  friend bool operator==(const GRef& a, const GRef& b) noexcept { return a.object_ == b.object_; }

 private:
  explicit GRef(GObject* object) noexcept : object_(object) {}
  GObject* object_ = nullptr;
};

}  // namespace qor_core
