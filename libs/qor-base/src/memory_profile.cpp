// The memory profile: the launch record and the resident-set sampler thread.
#include "qor/memory_profile.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/parse.hpp"

namespace qor {
namespace {

// Log target for the record written when the sampler stops on an exception.
constexpr std::string_view kTarget = "qor_core";
// Lies outside 0 and 1, so one byte can tell "never started" from "started, no successful reading
// yet" (0) and "started, minimum known" (1).
constexpr std::uint8_t kNotStarted = 2;

// Running totals of one profile, read and written under the cell's lock. The minimum, maximum, sum
// and count cover successful readings; last_ok and last_bytes follow the latest reading even when
// it failed.
struct Statistics {
  std::uint8_t state = kNotStarted;  // otherwise the has-minimum flag
  std::uint64_t min_bytes = 0;
  bool has_max = false;
  std::uint64_t max_bytes = 0;
  bool last_ok = false;
  std::uint64_t last_bytes = 0;
  // 128 bits wide because a sum of 64-bit readings counted by a 64-bit counter cannot overflow it.
  unsigned __int128 sum_bytes = 0;
  std::uint64_t count = 0;
  bool finalized = false;
};

// Shared by the sampler thread and the main thread. Leaked on purpose: the sampler is detached
// and may still be asleep when the process exits.
struct StatisticsCell {
  std::mutex lock;
  std::condition_variable changed;  // finalize or reset wakes the sampler; its end wakes reset
  Statistics stats;
  MemorySamplerSettings settings;
  // True from the spawn until the sampler's last step; the reset waits for it to turn false.
  bool sampler_alive = false;
};

StatisticsCell& statistics() {
  static StatisticsCell& cell = *new StatisticsCell;
  return cell;
}

struct ProfileCell {
  std::mutex lock;
  MemoryProfileInfo info;
};

ProfileCell& profile() {
  static ProfileCell& cell = *new ProfileCell;
  return cell;
}

// The caller must hold the cell's lock. A failed reading changes the last_* fields and nothing
// else: after 5, a failure and 3, the minimum is 3, the maximum 5, the sum 8, the count 2, and
// last_ok is true again.
void record_sample(Statistics& stats, MemoryReading reading) {
  stats.last_ok = reading.ok;
  stats.last_bytes = reading.bytes;
  if (!reading.ok) return;
  stats.count += 1;
  stats.sum_bytes += reading.bytes;
  // With no minimum yet, the stored 0 is a placeholder and would otherwise win every comparison.
  if (stats.state != 1 || reading.bytes < stats.min_bytes) stats.min_bytes = reading.bytes;
  if (!stats.has_max || reading.bytes > stats.max_bytes) stats.max_bytes = reading.bytes;
  stats.state = 1;
  stats.has_max = true;
}

bool ascii_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Decimal megabytes, not mebibytes: 1,500,000 bytes give "1.50".
std::string megabytes(bool present, std::uint64_t bytes) {
  if (!present) return "unknown";
  return fmt::format("{:.2f}", static_cast<double>(bytes) / 1'000'000.0);
}

// Body of the detached thread. It holds the lock except while waiting, and it ends when the
// summary or the reset sets finalized. Since it is noexcept, an exception that leaves the handlers
// below ends the process.
void run_sampler() noexcept {
  StatisticsCell& cell = statistics();
  try {
    std::unique_lock<std::mutex> lock(cell.lock);
    for (;;) {
      const auto stop = [&] { return cell.stats.state == kNotStarted || cell.stats.finalized; };
      // The predicate keeps a spurious wake-up from producing an early sample: the wait ends when
      // the interval is over or when stop() holds. The interval is read afresh on each round.
      cell.changed.wait_for(lock, cell.settings.interval, stop);
      // A timeout and a stop request both end the wait, so the condition is asked again before
      // sampling.
      if (stop()) break;
      // The reading happens inside the lock, so the summary never races a half-recorded sample.
      record_sample(cell.stats, cell.settings.read());
    }
  } catch (const std::bad_alloc&) {
    std::terminate();
  } catch (...) {
    log(Level::Error, kTarget, "the memory sampler stopped: {}",
        panic_text(std::current_exception(), "<non-string panic>"));
  }
  // The lock taken in the try block was released when that block ended, so taking it again here
  // cannot deadlock.
  const std::lock_guard<std::mutex> hold(cell.lock);
  cell.sampler_alive = false;
  cell.changed.notify_all();
}

}  // namespace

// Takes the second blank-separated field as a page count and multiplies it by the page size: "100
// 25 7" with 4096-byte pages gives 25 * 4096 = 102400 bytes.
MemoryReading resident_from_statm(std::string_view statm, std::uint64_t page_size) noexcept {
  std::size_t field = 0;
  std::size_t at = 0;
  while (at < statm.size()) {
    while (at < statm.size() && ascii_space(statm[at])) ++at;
    if (at == statm.size()) break;
    std::size_t end = at;
    while (end < statm.size() && !ascii_space(statm[end])) ++end;
    if (++field == 2) {
      const std::optional<std::uint64_t> pages =
          parse_int<std::uint64_t>(statm.substr(at, end - at));
      std::uint64_t bytes = 0;
      // A field that is no number, or a product beyond 64 bits, yields the default reading instead
      // of a wrapped value.
      if (!pages || __builtin_mul_overflow(*pages, page_size, &bytes)) return {};
      return {true, bytes};
    }
    at = end;
  }
  return {};
}

MemoryReading resident_memory_bytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string contents;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return {};
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // 4096 stands in when sysconf reports failure with a negative value.
  return resident_from_statm(contents,
                             page_size < 0 ? 4096 : static_cast<std::uint64_t>(page_size));
}

// Does nothing unless QOR_MEMORY_PROFILE is exactly "1", and nothing on a second call until a
// reset. The first reading is taken here on the calling thread, so the figures start at launch
// rather than one interval later.
void start_memory_sampler() {
  if (env_text("QOR_MEMORY_PROFILE") != "1") return;
  StatisticsCell& cell = statistics();
  const std::lock_guard<std::mutex> hold(cell.lock);
  if (cell.stats.state != kNotStarted) return;
  const MemoryReading first = cell.settings.read();
  Statistics& stats = cell.stats;
  // Leaving kNotStarted must come before the spawn, because the sampler treats that state as a
  // request to stop.
  stats.state = first.ok ? 1 : 0;
  stats.has_max = first.ok;
  stats.last_ok = first.ok;
  stats.min_bytes = stats.max_bytes = stats.last_bytes = first.bytes;
  stats.sum_bytes = first.ok ? first.bytes : 0;
  stats.count = first.ok ? 1 : 0;
  stats.finalized = false;
  try {
    std::thread sampler(run_sampler);
    ::pthread_setname_np(sampler.native_handle(), "qor-memory");
    sampler.detach();
  } catch (const std::system_error& error) {
    panic("failed to spawn the memory sampler thread: {}", error.what());
  }
  // The lock is still held, so the new thread waits at its first step until this is set. Without
  // that, a sampler that ended quickly could clear the flag first and leave it true for good.
  cell.sampler_alive = true;
}

// The sampler's lock is released before the profile's is taken, so the two are not nested here.
void start_memory_profile(std::string_view name, std::optional<std::string_view> version) {
  start_memory_sampler();
  ProfileCell& cell = profile();
  const std::lock_guard<std::mutex> hold(cell.lock);
  cell.info.name = std::string(name);
  cell.info.version = version ? std::optional<std::string>(std::string(*version)) : std::nullopt;
  cell.info.started_at = std::chrono::steady_clock::now();
}

MemoryProfileInfo memory_profile_info() {
  ProfileCell& cell = profile();
  const std::lock_guard<std::mutex> hold(cell.lock);
  return cell.info;
}

// The first call records final_reading and closes the statistics; later calls ignore their
// argument and give the same figures. Returns nullopt when the sampler was never started.
std::optional<std::string> memory_profile_summary(MemoryReading final_reading) {
  StatisticsCell& cell = statistics();
  const std::lock_guard<std::mutex> hold(cell.lock);
  Statistics& stats = cell.stats;
  if (stats.state == kNotStarted) return std::nullopt;
  if (!stats.finalized) {
    record_sample(stats, final_reading);
    stats.finalized = true;
    // Wakes the sampler so that it ends now instead of sleeping out its interval.
    cell.changed.notify_all();
  }
  // The division drops the fraction. The quotient fits 64 bits because an average cannot exceed
  // the largest reading.
  const std::uint64_t average =
      stats.count == 0 ? 0 : static_cast<std::uint64_t>(stats.sum_bytes / stats.count);
  return fmt::format(
      "Memory profile: min {} MB, max {} MB, avg {} MB, end {} MB ({} samples; 1s interval)",
      megabytes(stats.state == 1, stats.min_bytes), megabytes(stats.has_max, stats.max_bytes),
      megabytes(stats.count != 0, average), megabytes(stats.last_ok, stats.last_bytes),
      stats.count);
}

// Call it before the start if the first reading should use these settings; a running sampler picks
// them up on its next round.
void set_memory_sampler_for_tests(MemorySamplerSettings settings) {
  StatisticsCell& cell = statistics();
  const std::lock_guard<std::mutex> hold(cell.lock);
  cell.settings = settings;
}

// Stops a running sampler and waits for its end before clearing anything, so a later start cannot
// have two samplers feeding the same statistics.
void reset_memory_profile_for_tests() {
  {
    StatisticsCell& cell = statistics();
    std::unique_lock<std::mutex> lock(cell.lock);
    cell.stats.finalized = true;
    cell.changed.notify_all();
    // The wait releases the lock, which the sampler needs in order to finish. It returns at once
    // when no sampler is alive.
    cell.changed.wait(lock, [&] { return !cell.sampler_alive; });
    cell.stats = Statistics{};
    cell.settings = MemorySamplerSettings{};
  }
  ProfileCell& cell = profile();
  const std::lock_guard<std::mutex> hold(cell.lock);
  cell.info = MemoryProfileInfo{};
}

}  // namespace qor
