/*
 * Checks which directory is used for temporary files and which one relative paths start from. The
 * first follows TMPDIR, read anew on each call, and falls back to /tmp when that directory doesn't
 * exist. The second is a per-thread override that falls back to the first.
 */
#include "qor/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "qor_testing/scoped_env.hpp"

namespace qor::scratch_dir_test {
namespace {

TEST(ScratchDir, IsTheSystemTemporaryDirectory) {
  qor_testing::ScopedEnv env;
  env.set("TMPDIR", ::testing::TempDir());
  EXPECT_EQ(scratch_dir(), std::filesystem::path(::testing::TempDir()));
  env.set("TMPDIR", "/no/such/directory");
  EXPECT_EQ(scratch_dir(), std::filesystem::path("/tmp"));
}

TEST(RelativeBaseDir, IsTheThreadsDirectoryElseTheTemporaryOne) {
  qor_testing::ScopedEnv env;
  env.set("TMPDIR", ::testing::TempDir());
  EXPECT_EQ(relative_base_dir(), std::filesystem::path(::testing::TempDir()));
  set_relative_base_dir("/srv/base");
  EXPECT_EQ(relative_base_dir(), std::filesystem::path("/srv/base"));
  // Another thread has its own base.
  std::filesystem::path seen;
  // Joining at once makes the write to `seen` visible before it is read.
  std::thread([&] { seen = relative_base_dir(); }).join();
  EXPECT_EQ(seen, std::filesystem::path(::testing::TempDir()));
  set_relative_base_dir(std::nullopt);
  EXPECT_EQ(relative_base_dir(), std::filesystem::path(::testing::TempDir()));
}

}  // namespace
}  // namespace qor::scratch_dir_test
