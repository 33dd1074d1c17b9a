// The exit line.
#include "services/exit_summary.hpp"

#include <fmt/format.h>

#include <mutex>
#include <utility>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor_core/lifecycle_handlers.hpp"

namespace qor_core {
namespace {

// Composes and logs the line that closes a run. report_exit_failure stores a failure text under a
// lock, from whichever thread, and has to come before log_exit_summary, which reads it once to
// pick both the level and the wording. A later report replaces an earlier one, and an empty
// optional clears it. exit_summary_line works from its arguments, apart from the environment's
// version fallback.
constexpr std::string_view kExitSummaryLog = "qor_core::lifecycle";

constexpr std::string_view kBuildProfile = "release";

struct ExitFailure {
  std::mutex lock;
  std::optional<std::string> failure;
};

ExitFailure& exit_failure_slot() {
  static ExitFailure& slot = *new ExitFailure;  // leaked: read by the exit hook at process exit
  return slot;
}

std::string megabytes(qor::MemoryReading reading) {
  if (!reading.ok) return "unknown";
  // Decimal megabytes, not powers of two: 12,345,678 bytes read "12.35 MB".
  return fmt::format("{:.2f} MB", static_cast<double>(reading.bytes) / 1'000'000.0);
}

std::string version_part(const qor::MemoryProfileInfo& profile) {
  // The leading space belongs to this part, so a missing version leaves no double space in the
  // line. An empty version counts as missing.
  if (profile.version && !profile.version->empty()) return " v" + *profile.version;
  std::optional<std::string> from_env = qor::env_text("QOR_APP_VERSION");
  if (from_env && !from_env->empty()) return " v" + *from_env;
  return {};
}

}  // namespace

std::string format_uptime(std::optional<std::chrono::seconds> uptime) {
  if (!uptime) return "an unknown time";
  // A negative uptime becomes 0 before the unsigned cast, which would otherwise turn it into a
  // huge number.
  const auto total = static_cast<std::uint64_t>(uptime->count() < 0 ? 0 : uptime->count());
  // Hours don't wrap into days. For 3725 s the minutes are 3725 / 60 = 62, then 62 % 60 = 2.
  return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

std::string exit_summary_line(const qor::MemoryProfileInfo& profile, qor::MemoryReading memory,
                              std::chrono::steady_clock::time_point now,
                              const std::optional<std::string>& failure) {
  std::string name = "the app";
  std::optional<std::chrono::seconds> uptime;
  if (profile.name) {
    if (!profile.name->empty()) name = *profile.name;
    if (profile.started_at) {
      // The cast drops fractions, so 59.9 s count as 59.
      uptime = std::chrono::duration_cast<std::chrono::seconds>(now - *profile.started_at);
    }
  }
  if (failure) {
    return fmt::format("Exit with a failure for {}{} ({}) after {}: {}. Memory usage: {}", name,
                       version_part(profile), kBuildProfile, format_uptime(uptime), *failure,
                       megabytes(memory));
  }
  return fmt::format("Clean exit for {}{} ({}) after {}. Memory usage: {}", name,
                     version_part(profile), kBuildProfile, format_uptime(uptime),
                     megabytes(memory));
}

void report_exit_failure(std::optional<std::string> failure) {
  std::lock_guard guard(exit_failure_slot().lock);
  exit_failure_slot().failure = std::move(failure);
}

std::optional<std::string> exit_failure() {
  std::lock_guard guard(exit_failure_slot().lock);
  // The returned copy is built before the guard unlocks, so a report from another thread can't
  // change it midway.
  return exit_failure_slot().failure;
}

void log_exit_summary() {
  const std::optional<std::string> failure = exit_failure();
  const qor::Level level = failure ? qor::Level::Error : qor::Level::Info;
  // Checked first so that a disabled level costs no memory reading or formatting.
  if (!qor::log_enabled(level)) return;
  const qor::MemoryReading memory = qor::resident_memory_bytes();
  std::string line = exit_summary_line(qor::memory_profile_info(), memory,
                                       std::chrono::steady_clock::now(), failure);
  if (std::optional<std::string> profile = qor::memory_profile_summary(memory)) {
    line += ". ";
    line += *profile;
  }
  qor::log_record(level, kExitSummaryLog, line);
}

}  // namespace qor_core
