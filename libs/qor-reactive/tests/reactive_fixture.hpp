#pragma once
// Every test starts on a fresh runtime, also when the whole program runs in one process.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_reactive/hooks.hpp"

namespace qor_reactive::test_support {

class ReactiveTest : public ::testing::Test {
 protected:
  void SetUp() override { qor::reset_thread_state_for_tests(); }
  void TearDown() override { qor::reset_thread_state_for_tests(); }

  // Installs a drain-request hook that only counts its calls.
  std::shared_ptr<int> count_drain_requests() {
    auto calls = std::make_shared<int>(0);
    install_drain_request_hook(qor::share_fn<void()>([calls] { ++*calls; }));
    return calls;
  }
};

// The lines a test collects from closures, compared whole.
using Trace = std::shared_ptr<std::vector<std::string>>;
inline Trace make_trace() { return std::make_shared<std::vector<std::string>>(); }

}  // namespace qor_reactive::test_support
