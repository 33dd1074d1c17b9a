#include "qor/log.hpp"

#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace qor {
namespace detail {

constinit std::atomic<std::uint8_t> g_max_level{static_cast<std::uint8_t>(Level::Off)};

}  // namespace detail

namespace {

// Records are written from any thread without a lock. Replacing the sink must wait for writes
// that may still use the old one, but never for writes that began after the replacement, so a
// busy logging thread cannot hold a replacement up: writers register in the current generation,
// and a replacement moves to the next one and waits for the previous generation to drain.
struct SinkState {
  std::atomic<LogSink*> sink{nullptr};
  std::atomic<std::uint32_t> generation{0};
  std::atomic<std::uint32_t> writers[2] = {0, 0};
  std::mutex replace_mutex;  // one replacement at a time
  bool installed = false;    // guarded by replace_mutex
};

// Deliberately leaked: records may arrive from detached threads and at-exit code.
SinkState& sink_state() {
  static SinkState& state = *new SinkState;
  return state;
}

// Swaps the sink and returns the previous one once no write can still be using it.
LogSink* replace_sink(SinkState& state, LogSink* sink) {
  LogSink* previous = state.sink.exchange(sink);
  std::uint32_t old_generation = state.generation.fetch_add(1);
  while (state.writers[old_generation & 1].load() != 0) std::this_thread::yield();
  return previous;
}

}  // namespace

std::string_view level_name(Level level) noexcept {
  static constexpr std::array<std::string_view, 6> kNames = {"OFF",  "ERROR", "WARN",
                                                             "INFO", "DEBUG", "TRACE"};
  auto index = static_cast<std::size_t>(level);
  return index < kNames.size() ? kNames[index] : "OFF";
}

void log_record(Level level, std::string_view target, std::string_view message) noexcept {
  if (!log_enabled(level)) return;
  SinkState& state = sink_state();
  std::uint32_t generation = state.generation.load();
  for (;;) {
    state.writers[generation & 1].fetch_add(1);
    std::uint32_t now = state.generation.load();
    if (now == generation) break;
    state.writers[generation & 1].fetch_sub(1);  // a replacement started meanwhile: re-register
    generation = now;
  }
  if (LogSink* sink = state.sink.load()) sink->write(level, target, message);
  state.writers[generation & 1].fetch_sub(1);
}

namespace detail {

void log_formatted(Level level, std::string_view target, fmt::string_view format,
                   fmt::format_args args) noexcept {
  std::string message;
  try {
    message = fmt::vformat(format, args);
  } catch (const std::bad_alloc&) {
    return;
  } catch (...) {
    // A bad argument for the format: keep the record with its unformatted text.
    try {
      message.assign(format.data(), format.size());
    } catch (...) {
      return;
    }
  }
  log_record(level, target, message);
}

}  // namespace detail

void set_max_level(Level level) noexcept {
  auto value = static_cast<std::uint8_t>(level);
  if (value > static_cast<std::uint8_t>(Level::Trace))
    value = static_cast<std::uint8_t>(Level::Trace);
  detail::g_max_level.store(value, std::memory_order_relaxed);
}

Level max_level() noexcept {
  return static_cast<Level>(detail::g_max_level.load(std::memory_order_relaxed));
}

bool install_log_sink(LogSink* sink) noexcept {
  if (sink == nullptr) return false;
  SinkState& state = sink_state();
  std::lock_guard lock(state.replace_mutex);
  if (state.installed) return false;
  state.installed = true;
  // While a test fixture captures records, its sink stays in place.
  if (state.sink.load() == nullptr) replace_sink(state, sink);
  return true;
}

LogSink* swap_log_sink_for_tests(LogSink* sink) noexcept {
  SinkState& state = sink_state();
  std::lock_guard lock(state.replace_mutex);
  return replace_sink(state, sink);
}

}  // namespace qor
