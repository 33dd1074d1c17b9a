/*
 * Checks that environment variables are looked up afresh at each call, either as raw bytes or as
 * text that must be valid UTF-8. Both forms return an empty optional when there is no such
 * variable.
 */
#include "qor/env.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qor_testing/scoped_env.hpp"

namespace env_test {
namespace {

constexpr const char* kName = "QOR_BASE_ENV_TEST";

TEST(Env, TextOnlyForSetValidValues) {
  qor_testing::ScopedEnv env;
  env.unset(kName);
  EXPECT_EQ(qor::env_text(kName), std::nullopt);
  EXPECT_EQ(qor::env_bytes(kName), std::nullopt);

  env.set(kName, "caf\xC3\xA9");
  EXPECT_EQ(qor::env_text(kName), "caf\xC3\xA9");
  EXPECT_EQ(qor::env_bytes(kName), "caf\xC3\xA9");

  env.set(kName, "");
  EXPECT_EQ(qor::env_text(kName), "");  // set but empty is not unset

  env.set(kName, "raw\xFF");
  // The byte FF never occurs in UTF-8, so the text form refuses what the byte form returns
  // unchanged.
  EXPECT_EQ(qor::env_text(kName), std::nullopt);
  EXPECT_EQ(qor::env_bytes(kName), "raw\xFF");
}

TEST(Env, ReadAtEachCall) {
  qor_testing::ScopedEnv env(kName, "one");
  EXPECT_EQ(qor::env_text(kName), "one");
  env.set(kName, "two");
  EXPECT_EQ(qor::env_text(kName), "two");
}

TEST(Env, NamesThatCannotBeSet) {
  qor_testing::ScopedEnv env(kName, "x");
  EXPECT_EQ(qor::env_bytes(""), std::nullopt);
  EXPECT_EQ(qor::env_bytes(std::string(kName) + "=x"), std::nullopt);
  // A C lookup stops at the NUL and would find kName itself, giving "x"; such names must be
  // refused instead.
  EXPECT_EQ(qor::env_bytes(std::string(kName) + std::string(1, '\0')), std::nullopt);
  EXPECT_EQ(qor::env_text(std::string(kName) + std::string(1, '\0') + "junk"), std::nullopt);
}

}  // namespace
}  // namespace env_test
