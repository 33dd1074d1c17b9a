#pragma once
// Runs a step through the main-thread bridge from a thread of its own while the test thread
// serves a manual loop, as the main thread would.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.hpp"
#include "qor/panic.hpp"
#include "qor_testing/manual_loop.hpp"

namespace qor_script_test {

using Clock = std::chrono::steady_clock;

// Which thread delivered the reply.
enum class Deliverer : std::uint8_t { None, MainThread, ServerThread };

struct Outcome {
  qor_script_protocol::Response reply;
  Clock::duration took{};
  std::vector<std::string> panics;  // panics that left the loop's tasks
  int deliveries = 0;
  Deliverer deliverer = Deliverer::None;
  bool answered = false;  // what the bridge answered
};

// What a delivery does besides recording, on the thread that delivers.
using DeliveryHook = std::function<void(Deliverer)>;

// Runs the step through the bridge on another thread; this thread serves `loop` (when given)
// until the bridge answers. Bounded by the bridge's own waits. `hung_up` tells the bridge
// whether the client is gone.
inline Outcome through_bridge(const qor_script_protocol::Step& step, qor_testing::ManualLoop* loop,
                              qor_script::HangUpProbe hung_up = nullptr,
                              DeliveryHook on_delivery = nullptr) {
  Outcome outcome;
  std::atomic<bool> done{false};
  const std::thread::id main_thread = std::this_thread::get_id();
  std::thread server([&] {
    const Clock::time_point start = Clock::now();
    const std::thread::id server_thread = std::this_thread::get_id();
    outcome.answered = qor_script::run_on_main_thread(
        step, hung_up, [&](const qor_script_protocol::Response& reply) {
          const std::thread::id here = std::this_thread::get_id();
          const Deliverer deliverer = here == main_thread     ? Deliverer::MainThread
                                      : here == server_thread ? Deliverer::ServerThread
                                                              : Deliverer::None;
          if (on_delivery) on_delivery(deliverer);
          outcome.reply = reply;
          outcome.deliverer = deliverer;
          ++outcome.deliveries;
          return true;
        });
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
