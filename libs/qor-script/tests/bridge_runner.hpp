#pragma once
// Runs a step through the main-thread bridge from a thread of its own while the test thread
// serves a manual loop, as the main thread would.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"
#include "qor/panic.hpp"
#include "qor_testing/manual_loop.hpp"

namespace qor_script_test {

using Clock = std::chrono::steady_clock;

struct Outcome {
  qor_script_protocol::Response reply;
  Clock::duration took{};
  std::vector<std::string> panics;  // panics that left the loop's tasks
};

// Runs the step through the bridge on another thread; this thread serves `loop` (when given)
// until the bridge answers. Bounded by the bridge's own waits. `hung_up` tells the bridge
// whether the client is gone.
inline Outcome through_bridge(const qor_script_protocol::Step& step, qor_testing::ManualLoop* loop,
                              qor_script::HangUpProbe hung_up = nullptr) {
  Outcome outcome;
  std::atomic<bool> done{false};
  std::thread server([&] {
    const Clock::time_point start = Clock::now();
    outcome.reply = qor_script::run_on_main_thread(step, hung_up);
    outcome.took = Clock::now() - start;
    done.store(true);
  });
  while (!done.load()) {
    if (loop != nullptr) {
      try {
        loop->run_until_idle();
      } catch (const qor::Panic& panic) {
        outcome.panics.emplace_back(panic.what());
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server.join();
  return outcome;
}

}  // namespace qor_script_test
