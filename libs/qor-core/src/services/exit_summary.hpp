#pragma once
// The one line written when the application exits: name, version, uptime and memory use.

#include <chrono>
#include <optional>
#include <string>

#include "qor/memory_profile.hpp"

namespace qor_core {

// Hours, minutes and seconds, each of at least two digits: 3725 s gives "01:02:05" and 90000 s
// "25:00:00"; none gives "an unknown time".
std::string format_uptime(std::optional<std::chrono::seconds> uptime);

// "Clean exit for {name}{ vversion} (release) after {uptime}. Memory usage: {n.nn} MB"; with a
// failure "Exit with a failure for {name}{ vversion} (release) after {uptime}: {failure}. Memory
// usage: {n.nn} MB". The version falls back to QOR_APP_VERSION; a name that is missing or empty
// reads "the app", and without a recorded name the uptime is unknown.
std::string exit_summary_line(const qor::MemoryProfileInfo& profile, qor::MemoryReading memory,
                              std::chrono::steady_clock::time_point now,
                              const std::optional<std::string>& failure = std::nullopt);

// Logs the exit line (target "qor_core::lifecycle") with the memory-profile sentence appended
// when the sampler ran: at INFO, or at ERROR with the failure reported before exit.
void log_exit_summary();

}  // namespace qor_core
