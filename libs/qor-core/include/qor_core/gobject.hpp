#pragma once
// Owning references to GObjects and GLib values, and signal handlers that never let an exception
// into a C frame. Native widgets travel through the core as GRef<GObject>; the toolkit holds them
// by their own C type.

#include <glib-object.h>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "qor/panic.hpp"

namespace qor_core {

namespace detail {
// Every instance is a GObject: a reference to any other C type widens to GRef<GObject>.
template <class From, class To>
concept WidensTo = std::is_same_v<To, GObject> && !std::is_same_v<From, GObject>;
}  // namespace detail

// One strong reference to an instance of the GObject-derived C type T (GtkWidget, GdkPixbuf,
// GListModel…), released with the holder. Null is allowed. Taking over a reference (`adopt`) and
// taking a new one (`retain`) are spelled apart.
template <class T>
class GRef {
  static_assert(!std::is_pointer_v<T>, "GRef<GtkWidget>, not GRef<GtkWidget*>");

 public:
  GRef() noexcept = default;
  GRef(std::nullptr_t) noexcept {}
  // Takes over a reference the caller owns.
  static GRef adopt(T* object) noexcept { return GRef(object); }
  // Takes a new reference; a floating reference is sunk.
  static GRef retain(T* object) noexcept {
    if (object != nullptr) g_object_ref_sink(object);
    return GRef(object);
  }

  GRef(const GRef& other) noexcept : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  // The new reference is taken before the old one goes, so assigning an object to itself is safe.
  GRef& operator=(const GRef& other) noexcept {
    GRef(other).swap(*this);
    return *this;
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    GRef(std::move(other)).swap(*this);
    return *this;
  }
  template <detail::WidensTo<T> U>
  GRef(const GRef<U>& other) noexcept : GRef(GRef<U>(other).release_as_object()) {}
  template <detail::WidensTo<T> U>
  GRef(GRef<U>&& other) noexcept : GRef(other.release_as_object()) {}
  ~GRef() { reset(); }

  T* get() const noexcept { return object_; }
  GObject* object() const noexcept { return reinterpret_cast<GObject*>(object_); }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller.
  [[nodiscard]] T* release() noexcept { return std::exchange(object_, nullptr); }
  void reset() noexcept {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }
  void swap(GRef& other) noexcept { std::swap(object_, other.object_); }

  // The same object as a U the caller knows it to be (a GtkWidget held as GObject, a GtkLabel
  // held as GtkWidget). Unchecked, like a C cast.
  template <class U>
  GRef<U> cast() const& noexcept {
    return GRef<U>::retain(reinterpret_cast<U*>(object_));
  }
  template <class U>
  GRef<U> cast() && noexcept {
    return GRef<U>::adopt(reinterpret_cast<U*>(release()));
  }

  friend bool operator==(const GRef& a, const GRef& b) noexcept { return a.object_ == b.object_; }

 private:
  template <class>
  friend class GRef;
  explicit GRef(T* object) noexcept : object_(object) {}
  GObject* release_as_object() noexcept { return reinterpret_cast<GObject*>(release()); }
  T* object_ = nullptr;
};

// A weak reference (GWeakRef): answers the object while something else keeps it alive.
template <class T>
class GWeak {
 public:
  GWeak() noexcept { g_weak_ref_init(&ref_, nullptr); }
  explicit GWeak(T* object) noexcept { g_weak_ref_init(&ref_, object); }
  explicit GWeak(const GRef<T>& object) noexcept : GWeak(object.get()) {}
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

// The deleter table for GLib values that are not GObjects: how each type is released. Another
// library adds a row by specializing GFree for its own type (cairo_t, PangoFontDescription…).
template <class T>
struct GFree;
template <>
struct GFree<gchar> {
  static void release(gchar* text) noexcept { g_free(text); }
};
template <>
struct GFree<gchar*> {
  static void release(gchar** texts) noexcept { g_strfreev(texts); }
};
template <>
struct GFree<GError> {
  static void release(GError* error) noexcept { g_error_free(error); }
};
template <>
struct GFree<GBytes> {
  static void release(GBytes* bytes) noexcept { g_bytes_unref(bytes); }
};
template <>
struct GFree<GVariant> {
  static void release(GVariant* value) noexcept { g_variant_unref(value); }
};

template <class T>
struct GDeleter {
  void operator()(T* value) const noexcept { GFree<T>::release(value); }
};

// Owns one GLib value: GOwned<gchar> a string from g_strdup_printf, GOwned<gchar*> a NULL-ended
// string array, GOwned<GError>, GOwned<GBytes>, GOwned<GVariant>.
template <class T>
using GOwned = std::unique_ptr<T, GDeleter<T>>;

// Lets a C function fill a GOwned through an out parameter (`GError**`, `gchar**`): the value is
// taken over when the full expression ends, after any previous value is released.
//   GOwned<GError> error;
//   if (!g_file_get_contents(path, out_param(contents), &length, out_param(error))) …
template <class T>
class GOut {
 public:
  explicit GOut(GOwned<T>& owned) noexcept : owned_(owned) {}
  GOut(const GOut&) = delete;
  GOut& operator=(const GOut&) = delete;
  ~GOut() { owned_.reset(value_); }
  operator T**() && noexcept { return &value_; }

 private:
  GOwned<T>& owned_;
  T* value_ = nullptr;
};
template <class T>
GOut<T> out_param(GOwned<T>& owned) noexcept {
  return GOut<T>(owned);
}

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
