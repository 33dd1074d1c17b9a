#pragma once
// The logging facade: cheap level checks at call sites, records handed to one installed sink.

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

namespace qor {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(Level level) noexcept;

namespace detail {
// The maximum level; Off until the logger (or a test) sets one.
extern constinit std::atomic<std::uint8_t> g_max_level;
void log_formatted(Level level, std::string_view target, fmt::string_view format,
                   fmt::format_args args) noexcept;
}  // namespace detail

// One relaxed atomic load.
inline bool log_enabled(Level level) noexcept {
  return level != Level::Off &&
         static_cast<std::uint8_t>(level) <= detail::g_max_level.load(std::memory_order_relaxed);
}

// Hands one record to the sink when the level is enabled and a sink is installed.
void log_record(Level level, std::string_view target, std::string_view message) noexcept;

// Formats only when enabled; never throws (a format failure logs the raw format text).
template <class... A>
void log(Level level, std::string_view target, fmt::format_string<A...> format,
         A&&... args) noexcept {
  if (!log_enabled(level)) return;
  detail::log_formatted(level, target, format, fmt::make_format_args(args...));
}

// Receives records from any thread; must not log itself.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(Level level, std::string_view target, std::string_view message) noexcept = 0;
};

void set_max_level(Level level) noexcept;
Level max_level() noexcept;

// First wins; until then records are dropped. The sink must live until the process ends.
bool install_log_sink(LogSink* sink) noexcept;

// Test fixtures only: replaces the current sink (installed or not) and returns the previous one,
// which the fixture puts back when it ends. Waits for writes in progress on other threads, so the
// previous sink may be destroyed once this returns.
LogSink* swap_log_sink_for_tests(LogSink* sink) noexcept;

}  // namespace qor
