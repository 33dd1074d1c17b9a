#pragma once
// The sampler behind a memory watch, open to tests: its state, its loop, and spawning with a
// thread starter of the caller's choice.

#include <atomic>
#include <cstdint>
#include <thread>

#include "memory_watch/memory_watch.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor/one_shot.hpp"

namespace qor_script {

using StopSender = qor::OneShot<qor::Unit>::Sender;
using StopReceiver = qor::OneShot<qor::Unit>::Receiver;

struct MemoryWatchState {
  explicit MemoryWatchState(StopSender stop_sender) noexcept : stop(std::move(stop_sender)) {}
  ~MemoryWatchState();  // stops and joins the sampler

  StopSender stop;
  std::thread sampler;
  std::atomic<bool> ended{false};  // the sampler's body has returned
};

// Starts a thread running `body`; throws std::system_error when it cannot.
using WatchThreadStarter = std::thread (*)(qor::UniqueFunction<void()> body);

MemoryWatch spawn_memory_watch_with(SharedConnectionWriter writer, std::uint32_t interval_ms,
                                    WatchThreadStarter start);

// The sampler thread's body: waits for a stop request at most `interval_ms`, writes a sample,
// and ends after a stop request (or a dropped stop channel) or a failed write.
void memory_watch_loop(StopReceiver stop, SharedConnectionWriter writer, std::uint32_t interval_ms);

}  // namespace qor_script
