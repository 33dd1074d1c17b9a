// The exit line.
#include "services/exit_summary.hpp"

#include <fmt/format.h>

#include "qor/env.hpp"
#include "qor/log.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kExitSummaryLog = "qor_core::lifecycle";

constexpr std::string_view kBuildProfile = "release";

std::string megabytes(qor::MemoryReading reading) {
  if (!reading.ok) return "unknown";
  return fmt::format("{:.2f} MB", static_cast<double>(reading.bytes) / 1'000'000.0);
}

std::string version_part(const qor::MemoryProfileInfo& profile) {
  if (profile.version && !profile.version->empty()) return " v" + *profile.version;
  std::optional<std::string> from_env = qor::env_text("QOR_APP_VERSION");
  if (from_env && !from_env->empty()) return " v" + *from_env;
  return {};
}

}  // namespace

std::string format_uptime(std::optional<std::chrono::seconds> uptime) {
  if (!uptime) return "an unknown time";
  const auto total = static_cast<std::uint64_t>(uptime->count() < 0 ? 0 : uptime->count());
  return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

std::string exit_summary_line(const qor::MemoryProfileInfo& profile, qor::MemoryReading memory,
                              std::chrono::steady_clock::time_point now) {
  std::string name = "the app";
  std::optional<std::chrono::seconds> uptime;
  if (profile.name) {
    if (!profile.name->empty()) name = *profile.name;
    if (profile.started_at) {
      uptime = std::chrono::duration_cast<std::chrono::seconds>(now - *profile.started_at);
    }
  }
  return fmt::format("Clean exit for {}{} ({}) after {}. Memory usage: {}", name,
                     version_part(profile), kBuildProfile, format_uptime(uptime),
                     megabytes(memory));
}

void log_exit_summary() {
  const qor::MemoryReading memory = qor::resident_memory_bytes();
  std::string line =
      exit_summary_line(qor::memory_profile_info(), memory, std::chrono::steady_clock::now());
  if (std::optional<std::string> profile = qor::memory_profile_summary(memory)) {
    line += ". ";
    line += *profile;
  }
  qor::log_record(qor::Level::Info, kExitSummaryLog, line);
}

}  // namespace qor_core
