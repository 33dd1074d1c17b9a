/*
 * Checks that render checkpoints run in the order of registration until one is not ready, and that
 * having none counts as ready.
 */
#include "qor_core/render_checkpoints.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qor_core::render_checkpoints_test {
namespace {

std::string& calls() {
  static std::string text;
  return text;
}

TEST(RenderCheckpoints, ReadyWhenNoneIsRegistered) { EXPECT_TRUE(run_render_checkpoints()); }

TEST(RenderCheckpoints, RunInOrderAndStopAtTheFirstNotReady) {
  // The comma notes the letter first and then returns the result, so the text shows which checks
  // ran.
  register_render_checkpoint([] { return calls() += "a", true; });
  register_render_checkpoint([] { return calls() += "b", false; });
  register_render_checkpoint([] { return calls() += "c", true; });
  EXPECT_FALSE(run_render_checkpoints());
  EXPECT_EQ(calls(), "ab");
}

TEST(RenderCheckpoints, ACheckMayRegisterAnother) {
  register_render_checkpoint([] {
    register_render_checkpoint([] { return calls() += "late", true; });
    return true;
  });
  EXPECT_TRUE(run_render_checkpoints());
  // A check added during a run waits for the next run.
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(run_render_checkpoints());
  EXPECT_EQ(calls(), "late");
}

}  // namespace
}  // namespace qor_core::render_checkpoints_test
