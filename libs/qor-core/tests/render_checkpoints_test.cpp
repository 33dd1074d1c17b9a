#include "qor_core/render_checkpoints.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qor_core/scratch_dir.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_core {
namespace {

std::string& calls() {
  static std::string text;
  return text;
}

TEST(RenderCheckpoints, ReadyWhenNoneIsRegistered) { EXPECT_TRUE(run_render_checkpoints()); }

TEST(RenderCheckpoints, RunInOrderAndStopAtTheFirstNotReady) {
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
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(run_render_checkpoints());
  EXPECT_EQ(calls(), "late");
}

TEST(ScratchDir, IsTheSystemTemporaryDirectory) {
  qor_testing::ScopedEnv env;
  env.set("TMPDIR", ::testing::TempDir());
  EXPECT_EQ(scratch_dir(), std::filesystem::path(::testing::TempDir()));
  env.set("TMPDIR", "/no/such/directory");
  EXPECT_EQ(scratch_dir(), std::filesystem::path("/tmp"));
}

}  // namespace
}  // namespace qor_core
