/*
 * Raises failures as Panic exceptions, turns caught exceptions into text, and contains them at an
 * FFI boundary by logging them and then running the recovery hook.
 */
#include "qor/panic.hpp"

#include <atomic>

#include "qor/log.hpp"

namespace qor {
namespace {

constexpr std::string_view kFfiTarget = "qor_spec::ffi_guard";

// Constant-initialised and trivially destructible: readable from any thread at any time.
constinit std::atomic<void (*)()> g_recovery_hook{nullptr};

}  // namespace

Panic::Panic(std::string message) : std::logic_error(std::move(message)) {}

void panic(std::string message) { throw Panic(std::move(message)); }

// Rethrows the exception to learn its type. A null pointer, a null C string or a type without text
// gives no_text.
std::string panic_text(std::exception_ptr error, std::string_view no_text) {
  if (!error) return std::string(no_text);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return text != nullptr ? std::string(text) : std::string(no_text);
  } catch (...) {
  }
  return std::string(no_text);
}

// The first hook stays: the exchange succeeds while none is set, and later calls return false and
// change nothing.
bool set_panic_recovery_hook(void (*hook)()) noexcept {
  void (*expected)() = nullptr;
  return g_recovery_hook.compare_exchange_strong(expected, hook, std::memory_order_acq_rel);
}

void run_panic_recovery() noexcept {
  if (auto* hook = g_recovery_hook.load(std::memory_order_acquire)) hook();
}

namespace detail {

// Logging comes first and may fail without harm to the recovery. Being noexcept, it ends the
// process if the hook throws.
void contain_ffi_panic(std::exception_ptr error) noexcept {
  if (log_enabled(Level::Error)) {
    try {
      std::string text = panic_text(error, "<non-string panic>");
      log(Level::Error, kFfiTarget, "panic contained at an FFI boundary: {}", text);
    } catch (...) {
      // Out of memory while reporting: the record is lost, the recovery still runs.
    }
  }
  run_panic_recovery();
}

}  // namespace detail
}  // namespace qor
