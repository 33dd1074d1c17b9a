#include "qor/scratch_dir.hpp"

#include <gtest/gtest.h>

#include "qor_testing/scoped_env.hpp"

namespace qor {
namespace {

TEST(ScratchDir, IsTheSystemTemporaryDirectory) {
  qor_testing::ScopedEnv env;
  env.set("TMPDIR", ::testing::TempDir());
  EXPECT_EQ(scratch_dir(), std::filesystem::path(::testing::TempDir()));
  env.set("TMPDIR", "/no/such/directory");
  EXPECT_EQ(scratch_dir(), std::filesystem::path("/tmp"));
}

}  // namespace
}  // namespace qor
