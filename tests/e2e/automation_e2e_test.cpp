// The first-window program started as a process with automation on, driven over its socket.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automated_program.hpp"
#include "qor/unique_fd.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/script_client.hpp"

namespace {

using namespace std::chrono_literals;
using qor_e2e::AutomatedProgram;
using qor_e2e::expect_clean_exit;
using qor_e2e::kToken;
using qor_testing::ScriptClient;

constexpr const char* kFirstWindow = QOR_FIRST_WINDOW_PROGRAM;
constexpr std::string_view kBadToken =
    R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})";

// Resident bytes of a process, from /proc/<pid>/statm; 0 when it cannot be read.
std::uint64_t resident_bytes_of(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The local addresses (as the kernel writes them, "0100007F" for 127.0.0.1) of the IPv4 and
// IPv6 sockets that listen on `port`.
std::vector<std::string> listening_addresses(std::uint16_t port) {
  std::vector<std::string> found;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const std::size_t colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
        found.push_back(local.substr(0, colon));
      }
    }
  }
  return found;
}

// The program is built with the sanitizers of this test.
using qor_testing::kResidentMemoryMeaningful;

bool is_sample(const std::string& line) {
  return line.starts_with(R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
                          R"("memory_sample":{"bytes":)") &&
         line.ends_with(R"(,"metric":"resident_set"}})");
}

TEST(AutomationE2e, RefusesAWrongTokenKeepsTheConnectionAndEndsCleanlyOnQuit) {
  AutomatedProgram program(kFirstWindow, 4000);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  // Bound to 127.0.0.1 only, never to every address.
  EXPECT_EQ(listening_addresses(program.port()), std::vector<std::string>{"0100007F"});
  EXPECT_EQ(client->request("not-the-token", R"({"op":"wait_idle"})"), kBadToken);
  ASSERT_TRUE(client->send("\n"));
  const auto reply = client->read_line();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with(R"({"ok":false,"error":"bad request: )")) << *reply;
  EXPECT_EQ(client->request("not-the-token", R"({"op":"memory_watch","interval_ms":99})"),
            kBadToken);
  EXPECT_EQ(
      client->request(kToken, R"({"op":"wait_for","id":"first_column","timeout_secs":20})", 40s),
      R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
      R"("fast_animations":false})")
      << "an undeclared id carries no evidence";
  // The driver announces the exit it expects; the program quits by itself with the connection
  // still open, and the driver sees it close.
  EXPECT_EQ(client->request(kToken, R"({"op":"expect_exit","within":10})"),
            R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
            R"("fast_animations":false})");
  expect_clean_exit(program);
  EXPECT_TRUE(client->wait_closed(1s));
}

TEST(AutomationE2e, ReadsMemoryAndWaitsForAShownElement) {
  AutomatedProgram program(kFirstWindow, 6000, /*fast=*/true);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  const auto memory = client->request(kToken, R"({"op":"memory_usage"})", 40s);
  ASSERT_TRUE(memory);
  EXPECT_TRUE(std::regex_match(
      *memory,
      std::regex(
          R"(^\{"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":true,"data":\{"bytes":[0-9]+,"limit_bytes":null,"message":"Memory usage: [0-9]+\.[0-9]{2} MB \([0-9]+ bytes\) \[resident_set\]","metric":"resident_set"\}\}$)")))
      << *memory;
  const auto found =
      client->request(kToken, R"({"op":"wait_for","id":"first_column","timeout_secs":20})", 40s);
  EXPECT_EQ(found, R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
                   R"("fast_animations":true})");
  const auto start = std::chrono::steady_clock::now();
  const auto absent =
      client->request(kToken, R"({"op":"wait_for","id":"no_such_id","timeout_secs":0.5})", 40s);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(absent, R"({"ok":false,"error":"no element \"no_such_id\"","retryable":true,)"
                    R"("screenshot_unsupported":false,"fast_animations":true})");
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 5s);
  client->close();
  expect_clean_exit(program);
  std::size_t memory_lines = 0;
  for (const std::string& line : program.err_lines()) {
    memory_lines += line.starts_with("INFO  qor_script::memory: Memory usage: ") ? 1 : 0;
  }
  EXPECT_EQ(memory_lines, 1U) << program.err();
}

TEST(AutomationE2e, ActingAndCheckingArmsAnswerInAGtkProgram) {
  AutomatedProgram program(kFirstWindow, 6000, /*fast=*/true);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(
      client->request(kToken, R"({"op":"wait_for","id":"first_column","timeout_secs":20})", 40s),
      R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":true})");
  const std::string_view ok =
      R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":true})";
  EXPECT_EQ(client->request(kToken, R"({"op":"assert_no_placeholders"})", 40s), ok);
  EXPECT_EQ(client->request(kToken, R"({"op":"assert_visible","id":"first_column"})", 40s), ok);
  EXPECT_EQ(client->request(kToken, R"({"op":"tap","id":"first_column"})", 40s), ok);
  // The tree's frame matches itself; the native one is checked too where the widget lies in the
  // window's content, else reported unread.
  const auto frame = client->request(
      kToken, R"({"op":"assert_frame","id":"first_column","x":0,"tolerance":100000})", 40s);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->starts_with(R"({"ok":true,)")) << *frame;
  EXPECT_EQ(
      client->request(kToken, R"({"op":"web_eval","id":"first_column","script":"1"})", 40s),
      R"x({"ok":false,"error":"web_eval \"first_column\": not a web view (or no webview piece )x"
      R"x(registered an evaluator)","retryable":false,"screenshot_unsupported":false,)x"
      R"x("fast_animations":true})x");
  EXPECT_EQ(client->request(kToken, R"({"op":"menu"})", 40s),
            R"({"ok":false,"error":"menu: needs `id:`, `item:` or `key:`","retryable":false,)"
            R"("screenshot_unsupported":false,"fast_animations":true})");
  client->close();
  expect_clean_exit(program);
}

TEST(AutomationE2e, TheMemoryWatchSamplesBetweenReplies) {
  AutomatedProgram program(kFirstWindow, 6000);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->send_request(kToken, R"({"op":"memory_watch","interval_ms":100})"));
  const auto first = client->read_line();
  ASSERT_TRUE(first);
  EXPECT_TRUE(is_sample(*first)) << *first << " comes before the reply";
  EXPECT_EQ(client->read_line(), R"({"ok":true,"retryable":false,"screenshot_unsupported":false})");
  std::this_thread::sleep_for(550ms);
  ASSERT_TRUE(client->send_request(kToken, R"({"op":"memory_watch","interval_ms":0})"));
  std::vector<std::string> lines;
  for (auto line = client->read_line(); line; line = client->read_line()) {
    lines.push_back(*line);
    if (!is_sample(*line)) break;
  }
  ASSERT_GE(lines.size(), 4U) << "samples about every 100 ms, one last one, then the reply";
  EXPECT_LE(lines.size(), 10U);
  EXPECT_EQ(lines.back(), R"({"ok":true,"retryable":false,"screenshot_unsupported":false})");
  lines.pop_back();
  for (const std::string& line : lines) EXPECT_TRUE(is_sample(line)) << line;
  EXPECT_EQ(client->read_line(300ms), std::nullopt) << "no sample after the stop";
  client->close();
  expect_clean_exit(program);
}

// Many requests on one connection and many connections dropped mid-line, through the real
// bridge and main loop: every request answered, the program up and not growing.
TEST(AutomationE2e, StaysUpAndFlatUnderLoad) {
  AutomatedProgram program(kFirstWindow, 60000);
  ASSERT_TRUE(program.started());
  {
    const auto client = program.connect();
    ASSERT_NE(client, nullptr);
    const std::string idle =
        R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":false})";
    std::uint64_t after_first_thousand = 0;
    for (int i = 1; i <= 10000; ++i) {
      ASSERT_EQ(client->request(kToken, R"({"op":"wait_idle"})", 40s), idle) << "request " << i;
      if (i == 1000) after_first_thousand = resident_bytes_of(program.pid());
    }
    const std::uint64_t at_end = resident_bytes_of(program.pid());
    EXPECT_GT(after_first_thousand, 0U);
    if (kResidentMemoryMeaningful) {
      EXPECT_LE(at_end, after_first_thousand + 1024 * 1024)
          << after_first_thousand << " -> " << at_end;
    }
  }
  for (int i = 0; i < 200; ++i) {
    ScriptClient dropped(program.port());
    ASSERT_TRUE(
        dropped.send(std::string(R"({"token":")") + std::string(kToken) + R"(","step":{"op":"wai)"))
        << "connection " << i;
  }
  EXPECT_TRUE(program.running());
  ScriptClient last(program.port());
  EXPECT_EQ(
      last.request(kToken, R"({"op":"wait_idle"})", 40s),
      R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"fast_animations":false})");
}

}  // namespace
