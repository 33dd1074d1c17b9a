#pragma once

// The application's memory profile: its name, version and start instant for the exit summary,
// and, when QOR_MEMORY_PROFILE is "1", a once-a-second sampler of the resident set whose minimum,
// maximum, average and last value end up in one sentence of the exit line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// One reading of the resident set. `bytes` is 0 when the reading failed.
struct MemoryReading {
  bool ok = false;
  std::uint64_t bytes = 0;
  friend bool operator==(const MemoryReading&, const MemoryReading&) = default;
};

// What start_memory_profile recorded, read by the exit summary.
struct MemoryProfileInfo {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::chrono::steady_clock::time_point> started_at;
};

// The resident set of this process, from the second field of /proc/self/statm times the page
// size. Any thread.
MemoryReading resident_memory_bytes();

// The resident set described by the contents of a statm file: the second field separated by
// ASCII white space, an unsigned decimal with an optional "+", times `page_size`. A missing or
// malformed field, or a product beyond 64 bits, fails.
MemoryReading resident_from_statm(std::string_view statm, std::uint64_t page_size) noexcept;

// Starts the sampler when QOR_MEMORY_PROFILE is exactly "1", then records the name, the version
// and now. Called once at launch, on the main thread.
void start_memory_profile(std::string_view name, std::optional<std::string_view> version);

// Starts the sampler thread when QOR_MEMORY_PROFILE is exactly "1" and it has not started yet;
// the first reading is taken at once.
void start_memory_sampler();

// The recorded name, version and start instant.
MemoryProfileInfo memory_profile_info();

// "Memory profile: min … MB, max … MB, avg … MB, end … MB (N samples; 1s interval)", after
// adding `final_reading` as the last sample (only on the first call; the sampler then stops).
// None when the sampler never started.
std::optional<std::string> memory_profile_summary(MemoryReading final_reading);

// Test support: the sampler's reader and interval, and a reset that ends a running sampler
// thread, waits for it, and returns both records to their state before launch.
struct MemorySamplerSettings {
  MemoryReading (*read)() = resident_memory_bytes;
  std::chrono::milliseconds interval{1000};
};
void set_memory_sampler_for_tests(MemorySamplerSettings settings);
void reset_memory_profile_for_tests();

}  // namespace qor
