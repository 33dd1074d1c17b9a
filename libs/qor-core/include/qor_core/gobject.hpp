#pragma once

// Ownership of GObjects and signal handlers that never let an exception into a C frame.
//
//   auto file = GRef<GFile>::adopt(g_file_new_for_path(path));   // takes over a new reference
//   GRef<GtkWidget> kept{widget};                                 // takes a reference of its own
//   connect(button, "clicked", [](GtkButton*) { ... });

#include <glib-object.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "qor/panic.hpp"

namespace qor_core {

// A strong reference. Constructing from a pointer takes a reference of its own (sinking a
// floating one); adopt() takes over a reference the caller already owns. Assignment takes the
// new reference before dropping the old one.
template <class T>
class GRef {
 public:
  GRef() noexcept = default;
  explicit GRef(T* object) noexcept : object_(object) {
    if (object_ != nullptr) g_object_ref_sink(G_OBJECT(object_));
  }
  [[nodiscard]] static GRef adopt(T* object) noexcept {
    GRef ref;
    ref.object_ = object;
    return ref;
  }
  GRef(const GRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(G_OBJECT(object_));
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(const GRef& other) noexcept {
    GRef copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  GRef& operator=(GRef&& other) noexcept {
    GRef taken(std::move(other));
    std::swap(object_, taken.object_);
    return *this;
  }
  ~GRef() { reset(); }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

  // Hands the reference to the caller.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(G_OBJECT(old));
  }

  friend bool operator==(const GRef& a, const GRef& b) noexcept { return a.object_ == b.object_; }

 private:
  T* object_ = nullptr;
};

// A weak reference (GWeakRef): answers the object while something else keeps it alive.
template <class T>
class GWeak {
 public:
  GWeak() noexcept { g_weak_ref_init(&ref_, nullptr); }
  explicit GWeak(T* object) noexcept { g_weak_ref_init(&ref_, object); }
  GWeak(const GWeak& other) noexcept : GWeak() { set(other.lock().get()); }
  GWeak& operator=(const GWeak& other) noexcept {
    set(other.lock().get());
    return *this;
  }
  ~GWeak() { g_weak_ref_clear(&ref_); }

  // A strong reference to the object, or an empty one once it is gone.
  GRef<T> lock() const noexcept {
    return GRef<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }
  void set(T* object) noexcept { g_weak_ref_set(&ref_, object); }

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
