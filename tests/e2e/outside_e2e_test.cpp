// The greeter (tests/outside), an application of its own built outside Qor's build by this
// test's fixtures: against the installed Qor with find_package, and with Qor's source tree as a
// subdirectory. Each build is started as a process and driven over automation: its window shows
// the greeting compiled in from its own file through qor_embed_files, and its button quits it
// cleanly. The image decoders it starts for its swatch never run its own start, which empties a
// log file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "program_test.hpp"

namespace {

// The greeter's start log, one per test process.
std::filesystem::path start_log() {
  return std::filesystem::temp_directory_path() /
         ("greeter-start-" + std::to_string(getpid()) + ".log");
}

struct OutsideBuild {
  const char* name;
  const char* program;
};

class OutsideGreeter : public qor_e2e::ProgramTest,
                       public ::testing::WithParamInterface<OutsideBuild> {
 protected:
  OutsideGreeter()
      : ProgramTest(GetParam().program, "greeting", {{"GREETER_LOG", start_log().string()}},
                    "1.2.3") {}
  ~OutsideGreeter() override { std::filesystem::remove(start_log()); }
};

TEST_P(OutsideGreeter, ShowsItsOwnGreetingAndQuitsCleanly) {
  EXPECT_EQ(step(R"({"op":"assert_text","id":"greeting","text":"Hello from outside"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"greeting","text":"Hello from outside"})"), "ok");
  EXPECT_EQ(step(R"({"op":"assert_native","id":"quit","text":"Quit"})"), "ok");
}

// The swatch shows once a decoder has decoded its bytes; that decoder started from the greeter's
// file, and ran none of the greeter's own start: the log holds main's line alone.
TEST_P(OutsideGreeter, ItsImageDecodersLeaveItsStartLogAlone) {
  const std::string sample =
      R"({"op":"sample_pixel","id":"swatch","x":0.5,"y":0.5,"color":"#2a9d4b"})";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string sampled = step(sample);
  while (sampled != "ok" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sampled = step(sample);
  }
  ASSERT_EQ(sampled, "ok") << "the swatch was not drawn";
  std::ifstream in(start_log());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "main started\n");
}

INSTANTIATE_TEST_SUITE_P(
    Builds, OutsideGreeter,
    ::testing::Values(OutsideBuild{"Installed", QOR_OUTSIDE_INSTALLED_PROGRAM},
                      OutsideBuild{"Subdirectory", QOR_OUTSIDE_SUBDIRECTORY_PROGRAM}),
    [](const ::testing::TestParamInfo<OutsideBuild>& info) { return info.param.name; });

}  // namespace
