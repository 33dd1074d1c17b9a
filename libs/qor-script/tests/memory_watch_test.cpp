/*
 * Runs the memory watch over a real socket pair: the watch writes sample lines through one end and
 * the fixture reads them back from the other. Spawning writes a first sample before it returns, a
 * sampler thread then repeats at the interval, and stopping writes a last one. Tests that count
 * samples exactly use an interval of 60000 ms, so that no repeat falls between the first and the
 * last; the others use 100 ms and wait for repeats or for the thread to end.
 */
#include "memory_watch/memory_watch.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "memory_watch/memory_watch_impl.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_script::memory_watch_test {
namespace {

using namespace std::chrono_literals;

// Stops just before the byte count, so it fits a number as well as null.
constexpr std::string_view kSamplePrefix =
    R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"memory_sample":{"bytes":)";

// A connection writer on one end of a socket pair, and line reading on the other.
class MemoryWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The writer takes over the first descriptor and peer the second, so each end can be closed on
    // its own.
    writer = std::make_shared<ConnectionWriter>(qor::UniqueFd(fds[0]));
    peer = qor::UniqueFd(fds[1]);
  }

  // The next line within `timeout`, without its "\n".
  std::optional<std::string> next_line(std::chrono::milliseconds timeout) {
    // Fixed once, so that a line arriving in several pieces does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // Looks in the buffer before waiting, because one recv may have brought several lines; the
      // rest stay buffered for the next call.
      if (const std::size_t end = buffered.find('\n'); end != std::string::npos) {
        std::string line = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{peer.get(), POLLIN, 0};
      // A passed deadline gives a negative remainder, which poll would take as waiting without
      // end, so it is raised to 0. With a timeout of 0 this still picks up whatever has already
      // arrived.
      if (::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
        return std::nullopt;
      }
      char chunk[512];
      const ssize_t got = ::recv(peer.get(), chunk, sizeof chunk, 0);
      // 0 means the other end is closed and a negative value an error; an unfinished line is left
      // in the buffer.
      if (got <= 0) return std::nullopt;
      buffered.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Every line already written, all of them sample lines.
  std::size_t samples_waiting() {
    std::size_t count = 0;
    while (std::optional<std::string> line = next_line(0ms)) {
      EXPECT_TRUE(line->starts_with(kSamplePrefix)) << *line;
      ++count;
    }
    return count;
  }

  SharedConnectionWriter writer;
  qor::UniqueFd peer;
  std::string buffered;
};

qor::MemoryReading fifty_mebibytes() { return {true, 52428800}; }
qor::MemoryReading unreadable() { return {false, 0}; }

TEST_F(MemoryWatchTest, ASampleIsOneResponseLine) {
  EXPECT_TRUE(send_memory_sample(*writer, fifty_mebibytes));
  // The result tells whether the line was written, not whether the reading worked, so an
  // unreadable count is still sent, as null.
  EXPECT_TRUE(send_memory_sample(*writer, unreadable));
  EXPECT_EQ(next_line(0ms), std::string(kSamplePrefix) + R"(52428800,"metric":"resident_set"}})");
  EXPECT_EQ(next_line(0ms), std::string(kSamplePrefix) + R"(null,"metric":"resident_set"}})");
  peer.reset();
  EXPECT_FALSE(send_memory_sample(*writer, fifty_mebibytes)) << "the peer is gone";
}

TEST_F(MemoryWatchTest, TheFirstSampleIsWrittenBeforeSpawningReturnsThenSamplesRepeat) {
  MemoryWatch watch = spawn_memory_watch(writer, 100);
  ASSERT_TRUE(watch.running());
  // No waiting is allowed here: the line has to be in the socket already.
  EXPECT_TRUE(next_line(0ms).has_value()) << "no sample before the reply";
  for (int repeat = 0; repeat < 3; ++repeat) {
    // Five seconds is only the upper bound for a slow machine; the call returns as soon as the
    // line is there.
    const std::optional<std::string> line = next_line(5s);
    ASSERT_TRUE(line.has_value()) << "sample " << repeat << " never came";
    EXPECT_TRUE(line->starts_with(kSamplePrefix)) << *line;
  }
  stop_memory_watch(watch);
  EXPECT_FALSE(watch.running());
  // Clears the last sample and any repeats still queued, so that a line read afterwards would be a
  // new one. The 300 ms below span three intervals.
  samples_waiting();
  EXPECT_FALSE(next_line(300ms).has_value()) << "a stopped watch keeps sampling";
}

TEST_F(MemoryWatchTest, StoppingWritesOneLastSampleAndAnEmptyWatchStopsAsANoOp) {
  MemoryWatch watch = spawn_memory_watch(writer, 60000);
  EXPECT_EQ(samples_waiting(), 1U);
  stop_memory_watch(watch);
  EXPECT_EQ(samples_waiting(), 1U) << "the last sample is on the wire when stop returns";
  stop_memory_watch(watch);
  MemoryWatch none;
  stop_memory_watch(none);
  // A watch that was started and stopped answers the same as one that never ran.
  EXPECT_EQ(memory_watch_reply(none), memory_watch_reply(watch));
  EXPECT_TRUE(memory_watch_reply(none).ok);
  EXPECT_EQ(samples_waiting(), 0U);
}

TEST_F(MemoryWatchTest, TwoWatchesInARowRunOneSamplerAtATime) {
  MemoryWatch watch = spawn_memory_watch(writer, 60000);
  stop_memory_watch(watch);
  // One sample from starting and one from stopping.
  EXPECT_EQ(samples_waiting(), 2U);
  watch = spawn_memory_watch(writer, 60000);
  EXPECT_EQ(samples_waiting(), 1U);
  // Assigning over a running watch stops and joins the old sampler, with its last sample.
  watch = spawn_memory_watch(writer, 60000);
  // The old sampler's last sample and the new one's first.
  EXPECT_EQ(samples_waiting(), 2U);
  stop_memory_watch(watch);
  EXPECT_EQ(samples_waiting(), 1U);
}

TEST_F(MemoryWatchTest, ClosingThePeerEndsTheSampler) {
  MemoryWatch watch = spawn_memory_watch(writer, 100);
  peer.reset();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Waits on the flag with a deadline, so a sampler that fails to notice the closed peer is
  // reported here before the join. The next write, due within 100 ms, is what tells it.
  while (!watch.state->ended.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(watch.state->ended.load()) << "the sampler outlived its connection";
  stop_memory_watch(watch);
}

// Takes the place of the thread starter and throws the error std::thread gives when the system has
// no thread to spare.
std::thread refuse_thread(qor::UniqueFunction<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(MemoryWatchTest, ASamplerThatCannotStartIsAnsweredAsAFailure) {
  qor_testing::CaptureLog log;
  MemoryWatch watch = spawn_memory_watch_with(writer, 100, refuse_thread);
  EXPECT_FALSE(watch.running());
  EXPECT_EQ(samples_waiting(), 1U) << "the first sample goes out before the thread starts";
  std::string reply;
  qor_script_protocol::write_response_json(memory_watch_reply(watch), reply);
  EXPECT_EQ(reply, R"({"ok":false,"error":"memory_watch could not start its sampler: Resource )"
                   R"(temporarily unavailable","retryable":false,"screenshot_unsupported":false})");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"ERROR qor_script: memory watch sampler thread could not be "
                                     "started: Resource temporarily unavailable"});
  // Stopping must also accept a watch that has no thread to join.
  stop_memory_watch(watch);
}

}  // namespace
}  // namespace qor_script::memory_watch_test
