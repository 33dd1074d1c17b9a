/*
 * Checks that ScopedEnv and TempDir undo their effects when their scope ends. ScopedEnv must bring
 * back earlier values and tell an unset variable from an empty one; TempDir must delete its
 * directory and give up the application directories it stood in for. Each test makes its changes
 * in an inner block and compares the state after it.
 */
#include "qor_testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "qor_testing/temp_dir.hpp"

namespace qor_testing::scoped_env_test {
namespace {

// Keeps unset (nullopt) apart from empty (""), and copies the value so that it outlives later
// changes.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnv, RestoresValuesAndAbsenceInReverseOrder) {
  ::setenv("QOR_T_SET", "before", 1);
  ::unsetenv("QOR_T_UNSET");
  ::setenv("QOR_T_EMPTY", "", 1);
  {
    ScopedEnv scoped;
    // Three changes to one variable: undone newest first they pass through "two" and "one" to
    // "before", while oldest first would end on "two".
    scoped.set("QOR_T_SET", "one").set("QOR_T_SET", "two").unset("QOR_T_SET");
    scoped.set("QOR_T_UNSET", "now set");
    scoped.unset("QOR_T_EMPTY");
    EXPECT_EQ(env("QOR_T_SET"), std::nullopt);
    EXPECT_EQ(env("QOR_T_UNSET"), "now set");
    EXPECT_EQ(env("QOR_T_EMPTY"), std::nullopt);
  }
  EXPECT_EQ(env("QOR_T_SET"), "before");
  EXPECT_EQ(env("QOR_T_UNSET"), std::nullopt);
  EXPECT_EQ(env("QOR_T_EMPTY"), "");
  ::unsetenv("QOR_T_SET");
  ::unsetenv("QOR_T_EMPTY");
}

TEST(TempDir, IsRemovedWithItsContents) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    ASSERT_TRUE(std::filesystem::is_directory(kept));
    // Nested content makes sure the removal is recursive, as a plain remove fails on a directory
    // that isn't empty.
    std::filesystem::create_directories(kept / "a/b");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // directory goes.
    std::ofstream(kept / "a/b/file") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDir, StandsInForTheAppDirectoriesUntilItEnds) {
  // Gives the variables known starting values and restores the test program's own afterwards; it
  // must outlive dir, whose changes lie on top.
  ScopedEnv outer;
  outer.set("HOME", "/home/someone").set("QOR_DATA_DIR", "/data").unset("XDG_CONFIG_HOME");
  {
    TempDir dir;
    dir.use_as_app_dirs();
    EXPECT_EQ(env("HOME"), dir.path().native());
    EXPECT_EQ(env("XDG_CONFIG_HOME"), (dir.path() / ".config").native());
    EXPECT_EQ(env("XDG_DATA_HOME"), (dir.path() / ".local/share").native());
    EXPECT_EQ(env("XDG_CACHE_HOME"), (dir.path() / ".cache").native());
    EXPECT_EQ(env("QOR_PREFS_DIR"), (dir.path() / "prefs").native());
    // Unset rather than redirected, so the "/data" from above doesn't show through.
    EXPECT_EQ(env("QOR_DATA_DIR"), std::nullopt);
  }
  EXPECT_EQ(env("HOME"), "/home/someone");
  EXPECT_EQ(env("QOR_DATA_DIR"), "/data");
  EXPECT_EQ(env("XDG_CONFIG_HOME"), std::nullopt);
}

}  // namespace
}  // namespace qor_testing::scoped_env_test
