#pragma once
// Programming errors ("panics"), and their containment at the edges of C callbacks.

#include <fmt/format.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qor {

// A broken rule of the program. what() is exactly the rule's text, with no prefix added.
class Panic : public std::logic_error {
 public:
  explicit Panic(std::string message);
};

[[noreturn]] void panic(std::string message);

// Formatted form; the plain form above takes texts without arguments, so braces in them stay.
template <class... A>
requires(sizeof...(A) > 0) [[noreturn]] void panic(fmt::format_string<A...> format, A&&... args) {
  panic(fmt::format(format, std::forward<A>(args)...));
}

// Text of a caught panic: what() of a std::exception (or a thrown text), otherwise `no_text`.
std::string panic_text(std::exception_ptr error, std::string_view no_text);

// Process-wide recovery hook (the launch step installs the runtime reset); first set wins.
bool set_panic_recovery_hook(void (*hook)()) noexcept;
// Runs the hook when one is set. A hook that throws ends the process (a second failure).
void run_panic_recovery() noexcept;

namespace detail {
// Logs the contained panic (ERROR, "qor_spec::ffi_guard") and runs the recovery hook.
void contain_ffi_panic(std::exception_ptr error) noexcept;
}  // namespace detail

// Runs `body` at a GTK/GLib entry point. A panic is logged at ERROR, target
// "qor_spec::ffi_guard", as "panic contained at an FFI boundary: {}" ("<non-string panic>" when
// it carries no text), the recovery hook runs and `fallback` is returned. Nothing is done on the
// normal path: no allocation, lock or logging.
//
// std::bad_alloc is not contained: the guard is noexcept, so it ends the process through
// std::terminate (as rethrowing it would), as running out of memory does everywhere else.
template <class R, class F>
R ffi_guard(R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    detail::contain_ffi_panic(std::current_exception());
  }
  return fallback;
}

template <class F>
void ffi_guard(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    detail::contain_ffi_panic(std::current_exception());
  }
}

}  // namespace qor
