// The standard-error logger and its configuration from the environment.
#include "qor/logger.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "qor/env.hpp"
#include "qor/text.hpp"

namespace qor {
namespace {

constexpr std::array<std::string_view, 6> kLevelColours = {"", "31", "33", "32", "34", "36"};
constexpr std::size_t kLevelField = 5;

// One lock for every line the program writes, so lines never interleave. Leaked on purpose:
// detached threads may still log while the process exits.
std::mutex& write_lock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

// getenv, not env_text: the colour rules only ask whether a variable is set, empty or "0", and
// must not allocate on every line.
bool env_set(const char* name) noexcept { return std::getenv(name) != nullptr; }
bool env_non_empty(const char* name) noexcept {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

void write_line(int fd, std::string_view bytes) noexcept {
  // One write per line; only an interrupted call is repeated.
  while (::write(fd, bytes.data(), bytes.size()) < 0 && errno == EINTR) {
  }
}

Level level_from_setting(const std::optional<std::string>& value) noexcept {
  if (!value) return Level::Info;
  for (std::uint8_t level = 0; level < kLevelColours.size(); ++level) {
    const auto candidate = static_cast<Level>(level);
    if (eq_ignore_ascii_case(*value, level_name(candidate))) return candidate;
  }
  return Level::Info;
}

}  // namespace

std::string format_log_line(Level level, std::string_view target, std::string_view message) {
  return fmt::format("{:<5} {}: {}", level_name(level), target, message);
}

bool colour_allowed(int fd) noexcept {
  if (env_non_empty("NO_COLOR")) return false;
  if (env_non_empty("CLICOLOR_FORCE")) return true;
  const char* clicolor = std::getenv("CLICOLOR");
  if (clicolor != nullptr && std::strcmp(clicolor, "0") == 0) return false;
  if (::isatty(fd) != 1) return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") != 0) return true;
  if (clicolor != nullptr) return true;
  return env_set("CI");
}

void Logger::write(Level level, std::string_view target, std::string_view message) noexcept {
  if (!enabled(level) || level == Level::Off) return;
  try {
    const std::string line = format_log_line(level, target, message);
    // The level field is ASCII, so the first five bytes always end on a character boundary.
    const std::string_view field = std::string_view(line).substr(0, kLevelField);
    const std::string_view rest = std::string_view(line).substr(field.size());
    std::string out;
    const bool colour = colour_allowed(fd_);
    out.reserve(line.size() + 16);
    if (colour) {
      out.append("\x1b[").append(kLevelColours[static_cast<std::size_t>(level)]).append("m");
    }
    out.append(field);
    if (colour) out.append("\x1b[0m");
    out.append(rest).push_back('\n');
    const std::lock_guard<std::mutex> hold(write_lock());
    write_line(fd_, out);
  } catch (const std::bad_alloc&) {
    std::terminate();  // running out of memory ends the process, as everywhere else
  } catch (...) {
    // Logging never fails the program; a line that cannot be formatted is dropped.
  }
}

void init_logging() {
  set_max_level(level_from_setting(env_text("QOR_LOG")));
  static Logger& logger = *new Logger(STDERR_FILENO);
  install_log_sink(&logger);
}

}  // namespace qor
