#pragma once
// A connection's memory watch: a sampler thread writing resident-set sample lines on the
// connection every interval until it is stopped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "memory/memory_usage.hpp"
#include "qor_script_protocol/response.hpp"
#include "server/connection_writer.hpp"

namespace qor_script {

struct MemoryWatchState;  // the stop channel and the sampler thread

// None, or one running sampler. Stopping (or destroying, or assigning over) it waits for the
// sampler to end.
struct MemoryWatch {
  MemoryWatch() noexcept;
  explicit MemoryWatch(std::unique_ptr<MemoryWatchState> running) noexcept;
  MemoryWatch(MemoryWatch&&) noexcept;
  MemoryWatch& operator=(MemoryWatch&&) noexcept;
  ~MemoryWatch();  // stops a running sampler

  bool running() const noexcept { return state != nullptr; }

  std::unique_ptr<MemoryWatchState> state;
  // Set when spawn_memory_watch could not start the sampler thread: the reason. The watch is
  // then not running.
  std::optional<std::string> start_failure;
};

// Server thread: writes the first sample at once, then starts the sampler. `interval_ms` is
// checked by the caller (100..60000). Never throws: when the thread cannot be started it logs
// ERROR on "qor_script" and returns a watch that is not running, with `start_failure` set.
MemoryWatch spawn_memory_watch(SharedConnectionWriter writer, std::uint32_t interval_ms);

// The reply to the "memory_watch" request that produced `watch` (an empty watch for interval
// 0): a plain success, or, when the sampler could not start, the failure "memory_watch could
// not start its sampler: <reason>", not retryable.
qor_script_protocol::Response memory_watch_reply(const MemoryWatch& watch);

// Server thread: asks the sampler to stop and waits for it; it writes one last sample first.
// Does nothing for a watch without a sampler.
void stop_memory_watch(MemoryWatch& watch) noexcept;

// Measures once and writes one sample line; true when the line was written. Any thread.
bool send_memory_sample(ConnectionWriter& writer, MemoryReader read = qor::resident_memory_bytes);

}  // namespace qor_script
