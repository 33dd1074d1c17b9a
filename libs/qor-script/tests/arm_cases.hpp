#pragma once
// The case record the arm tests share: a host set-up, a step, and the refusal it must get.

#include <gtest/gtest.h>

#include <functional>

#include "executor/executor.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace qor_script_tests {

using HostSetup = std::function<void(qor_testing::FakeAutomationHost&)>;

struct RefusalCase {
  const char* name;
  HostSetup setup;
  qor_script::Step step;
  const char* error;
  bool retryable;
};

// Runs the case's step on `host` (already set up) and checks the refusal: its text, its retry
// flag, and that no event reached the tree.
inline void expect_refused(const RefusalCase& c, qor_testing::FakeAutomationHost& host) {
  const qor_script::Response reply = qor_script::execute_step(host, c.step, 1);
  EXPECT_FALSE(reply.ok) << c.name;
  EXPECT_EQ(reply.error, c.error) << c.name;
  EXPECT_EQ(reply.retryable, c.retryable) << c.name;
  EXPECT_TRUE(host.events.empty()) << c.name;
}

}  // namespace qor_script_tests
