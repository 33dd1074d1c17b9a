// The greeter (tests/outside), an application of its own built outside Qor's build by this
// test's fixtures: against the installed Qor with find_package, and with Qor's source tree as a
// subdirectory. Each build is started as a process and driven over automation: its window shows
// the greeting compiled in from its own file through qor_embed_files, and its button quits it
// cleanly.

#include <gtest/gtest.h>

#include "program_test.hpp"

namespace {

struct OutsideBuild {
  const char* name;
  const char* program;
};

class OutsideGreeter : public qor_e2e::ProgramTest,
                       public ::testing::WithParamInterface<OutsideBuild> {
 protected:
  OutsideGreeter() : ProgramTest(GetParam().program, "greeting", {}, "1.2.3") {}
};

TEST_P(OutsideGreeter, ShowsItsOwnGreetingAndQuitsCleanly) {
  EXPECT_EQ(step(R"({"op":"assert_text","id":"greeting","text":"Hello from outside"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"greeting","text":"Hello from outside"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"quit","text":"Quit"})"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Builds, OutsideGreeter,
    ::testing::Values(OutsideBuild{"Installed", QOR_OUTSIDE_INSTALLED_PROGRAM},
                      OutsideBuild{"Subdirectory", QOR_OUTSIDE_SUBDIRECTORY_PROGRAM}),
    [](const ::testing::TestParamInfo<OutsideBuild>& info) { return info.param.name; });

}  // namespace
