#pragma once
// A connection's memory watch: a sampler thread writing resident-set sample lines on the
// connection every interval until it is stopped.

#include <cstdint>
#include <memory>

#include "qor_script/connection_writer.hpp"

namespace qor_script {

struct MemoryWatchState;  // the stop channel and the sampler thread

// None, or one running sampler. Stopping (or destroying) it waits for the sampler to end.
struct MemoryWatch {
  MemoryWatch() noexcept;
  explicit MemoryWatch(std::unique_ptr<MemoryWatchState> running) noexcept;
  MemoryWatch(MemoryWatch&&) noexcept;
  MemoryWatch& operator=(MemoryWatch&&) noexcept;
  ~MemoryWatch();  // stops a running sampler

  bool running() const noexcept { return state != nullptr; }

  std::unique_ptr<MemoryWatchState> state;
};

// Server thread: writes the first sample at once, then starts the sampler. `interval_ms` is
// checked by the caller (100..60000).
MemoryWatch spawn_memory_watch(SharedConnectionWriter writer, std::uint32_t interval_ms);

// Server thread: asks the sampler to stop and waits for it; it writes one last sample first.
// Does nothing for a watch without a sampler.
void stop_memory_watch(MemoryWatch& watch) noexcept;

// Measures once and writes one sample line; true when the line was written.
bool send_memory_sample(ConnectionWriter& writer);

}  // namespace qor_script
