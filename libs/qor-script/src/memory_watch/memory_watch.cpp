/*
 * Runs a sampler thread that reports the process's memory on a connection until it is told to
 * stop. Spawning writes one sample on the calling thread, then hands the sampler the receiving end
 * of a one-shot channel, while the watch keeps the sending end and the thread in a heap-allocated
 * state. Destroying that state sends the stop request and joins, so stopping, replacing and
 * destroying a watch share one path.
 */
#include <chrono>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "memory_watch_impl.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"

namespace qor_script {
namespace {

constexpr std::string_view kWatchLog = "qor_script";

std::thread start_thread(qor::UniqueFunction<void()> body) { return std::thread(std::move(body)); }

// Sends the stop request (dropped when the sampler has ended) and joins the thread.
void stop_and_join(MemoryWatchState& state) noexcept {
  // Callers are noexcept, so an exception leaving here would end the process; it is logged
  // instead.
  try {
    if (state.stop.can_send()) state.stop.send(qor::Unit{});
    if (state.sampler.joinable()) state.sampler.join();
  } catch (...) {
    qor::log(qor::Level::Error, kWatchLog, "memory watch could not be stopped: {}",
             qor::panic_text(std::current_exception(), "unknown error"));
  }
}

}  // namespace

// Must join before the members go: destroying a joinable std::thread terminates the process, and
// the sampler still stores to `ended` in this object.
MemoryWatchState::~MemoryWatchState() { stop_and_join(*this); }

MemoryWatch::MemoryWatch() noexcept = default;
MemoryWatch::MemoryWatch(std::unique_ptr<MemoryWatchState> running) noexcept
    : state(std::move(running)) {}
MemoryWatch::MemoryWatch(MemoryWatch&&) noexcept = default;
// The state's destructor stops and joins the sampler being replaced.
MemoryWatch& MemoryWatch::operator=(MemoryWatch&&) noexcept = default;
MemoryWatch::~MemoryWatch() = default;

bool send_memory_sample(ConnectionWriter& writer, MemoryReader read) {
  const qor::MemoryReading reading = read();
  qor_script_protocol::Response sample;
  sample.ok = true;
  // A failed reading still produces a line, with an empty value.
  sample.memory_sample = qor_script_protocol::MemorySample{
      reading.ok ? std::optional<std::uint64_t>(reading.bytes) : std::nullopt};
  std::string line;
  line.reserve(128);
  qor_script_protocol::write_response_json(sample, line);
  line += '\n';
  return writer.write_line(line);
}

void memory_watch_loop(StopReceiver stop, SharedConnectionWriter writer,
                       std::uint32_t interval_ms) {
  while (true) {
    // A timeout is the ordinary case and leads to another round.
    const auto woken = stop.recv_for(std::chrono::milliseconds(interval_ms));
    // A stop request, or a stop channel dropped by a server that has gone: this is the last round.
    const bool last = woken.ok() || woken.error() == qor::RecvError::Closed;
    // The write comes before the test of `last`, so a stop request still yields a final sample.
    if (!send_memory_sample(*writer) || last) return;
  }
}

MemoryWatch spawn_memory_watch_with(SharedConnectionWriter writer, std::uint32_t interval_ms,
                                    WatchThreadStarter start) {
  auto [stop_sender, stop_receiver] = qor::one_shot<qor::Unit>();
  // Written before the thread exists, so this line precedes the sampler's own lines.
  send_memory_sample(*writer);
  auto state = std::make_unique<MemoryWatchState>(std::move(stop_sender));
  // Points into the heap object, so it stays valid when the unique_ptr moves into the returned
  // watch.
  std::atomic<bool>* ended = &state->ended;
  try {
    state->sampler = start([stop = std::move(stop_receiver), writer, interval_ms, ended]() mutable {
      // An exception escaping a thread's function would terminate the process.
      try {
        memory_watch_loop(std::move(stop), std::move(writer), interval_ms);
      } catch (...) {
        qor::log(qor::Level::Error, kWatchLog, "memory watch sampler failed: {}",
                 qor::panic_text(std::current_exception(), "unknown error"));
      }
      ended->store(true);
    });
  } catch (...) {
    MemoryWatch refused;
    refused.start_failure = qor::panic_text(std::current_exception(), "unknown error");
    qor::log(qor::Level::Error, kWatchLog, "memory watch sampler thread could not be started: {}",
             *refused.start_failure);
    return refused;
  }
  return MemoryWatch(std::move(state));
}

MemoryWatch spawn_memory_watch(SharedConnectionWriter writer, std::uint32_t interval_ms) {
  return spawn_memory_watch_with(std::move(writer), interval_ms, start_thread);
}

qor_script_protocol::Response memory_watch_reply(const MemoryWatch& watch) {
  qor_script_protocol::Response reply;
  // An empty watch has no start_failure and so counts as a success.
  if (watch.start_failure) {
    reply.error = "memory_watch could not start its sampler: " + *watch.start_failure;
  } else {
    reply.ok = true;
  }
  return reply;
}

// Blocks until the join is done; a second call finds a null state and does nothing.
void stop_memory_watch(MemoryWatch& watch) noexcept { watch.state.reset(); }

}  // namespace qor_script
