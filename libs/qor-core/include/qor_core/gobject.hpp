#pragma once
// Owning references to GObjects (native widgets travel through the core as GObject*), and signal
// handlers that never let an exception into a C frame.

#include <glib-object.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "qor/panic.hpp"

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

// A weak reference (GWeakRef): answers the object while something else keeps it alive.
class GWeak {
 public:
  GWeak() noexcept { g_weak_ref_init(&ref_, nullptr); }
  explicit GWeak(GObject* object) noexcept { g_weak_ref_init(&ref_, object); }
  GWeak(const GWeak& other) noexcept : GWeak() { set(other.lock().get()); }
  GWeak& operator=(const GWeak& other) noexcept {
    set(other.lock().get());
    return *this;
  }
  ~GWeak() { g_weak_ref_clear(&ref_); }

  // A strong reference to the object, or an empty one once it is gone.
  GRef lock() const noexcept {
    return GRef::adopt(static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }
  void set(GObject* object) noexcept { g_weak_ref_set(&ref_, object); }

 private:
  GWeakRef ref_;
};

namespace detail {

template <class F>
struct HandlerTraits : HandlerTraits<decltype(&std::decay_t<F>::operator())> {};
template <class C, class R, class... A>
struct HandlerTraits<R (C::*)(A...) const> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct HandlerTraits<R (C::*)(A...)> : HandlerTraits<R (C::*)(A...) const> {};

// The heap record of one connection: the handler and what GTK gets when it panics.
template <class F, class R>
struct Handler {
  F handler;
  R fallback;
};

template <class F, class R, class Args>
struct Trampoline;
template <class F, class R, class... A>
struct Trampoline<F, R, std::tuple<A...>> {
  // The signal's own arguments, then the user data GLib appends.
  static R call(A... args, gpointer data) noexcept {
    auto* bound = static_cast<Handler<F, R>*>(data);
    return qor::ffi_guard(bound->fallback, [&]() -> R { return bound->handler(args...); });
  }
  static void free(gpointer data, GClosure*) noexcept { delete static_cast<Handler<F, R>*>(data); }
};
template <class F, class... A>
struct Trampoline<F, void, std::tuple<A...>> {
  static void call(A... args, gpointer data) noexcept {
    F& handler = *static_cast<F*>(data);
    qor::ffi_guard([&] { handler(args...); });
  }
  static void free(gpointer data, GClosure*) noexcept { delete static_cast<F*>(data); }
};

gulong connect_raw(gpointer instance, const char* signal, GCallback callback, gpointer data,
                   GClosureNotify destroy);

}  // namespace detail

// Connects `handler` to `signal` of `instance`. The handler takes the signal's arguments without
// the user data; it runs under qor::ffi_guard, so a panic returns `fallback` to GTK. The handler
// is freed when the connection goes (disconnected, or the instance finalized).
template <class R, class F>
gulong connect(gpointer instance, const char* signal, R fallback, F handler) {
  using Traits = detail::HandlerTraits<F>;
  static_assert(std::is_convertible_v<typename Traits::Result, R>, "handler result type");
  using T = detail::Trampoline<F, R, typename Traits::Args>;
  auto* bound = new detail::Handler<F, R>{std::move(handler), std::move(fallback)};
  return detail::connect_raw(instance, signal, reinterpret_cast<GCallback>(&T::call), bound,
                             &T::free);
}

// Form for signals without a result.
template <class F>
gulong connect(gpointer instance, const char* signal, F handler) {
  using Traits = detail::HandlerTraits<F>;
  static_assert(std::is_void_v<typename Traits::Result>, "give a fallback for a result");
  using T = detail::Trampoline<F, void, typename Traits::Args>;
  return detail::connect_raw(instance, signal, reinterpret_cast<GCallback>(&T::call),
                             new F(std::move(handler)), &T::free);
}

}  // namespace qor_core
