// The server under a long run of requests and under connections that vanish mid-line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "qor_testing/sanitizers.hpp"
#include "qor_testing/script_client.hpp"
#include "script_server_fixture.hpp"

namespace qor_script::script_server_load_tcp_test {
namespace {

using qor_testing::ScriptClient;
using test_support::RunningServer;

constexpr std::string_view kWaitIdle = R"({"op":"wait_idle"})";
const std::string kWaitIdleReply =
    R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":"wait_idle"})";

std::uint64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  // The first two fields of statm are the total and the resident size, both counted in pages,
  // hence the multiplication by the page size.
  statm >> size >> resident;
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

using qor_testing::kResidentMemoryMeaningful;

TEST(ScriptServerLoad, AnswersTenThousandRequestsOnOneConnectionWithoutGrowing) {
  RunningServer server;
  ScriptClient client(server.port());
  std::uint64_t after_first_thousand = 0;
  for (int i = 1; i <= 10000; ++i) {
    const auto reply = client.request("secret", kWaitIdle);
    ASSERT_EQ(reply, kWaitIdleReply) << "request " << i;
    // The baseline is taken after 1000 requests, so that buffers and caches filled at the start do
    // not count as growth.
    if (i == 1000) after_first_thousand = resident_bytes();
  }
  const std::uint64_t at_end = resident_bytes();
  // The replies are checked in every build; the memory limit applies only where the resident size
  // means something. The 512 KiB allowed over the remaining 9000 requests come to about 58 bytes
  // each, so even a small leak per request fails.
  if (kResidentMemoryMeaningful) {
    EXPECT_LE(at_end, after_first_thousand + 512 * 1024)
        << after_first_thousand << " -> " << at_end;
  }
}

TEST(ScriptServerLoad, ConnectionsDroppedMidLineLeaveTheServerServing) {
  RunningServer server;
  for (int i = 0; i < 200; ++i) {
    ScriptClient dropped(server.port());
    // Every second connection gets one full request answered first, so both a fresh and a used
    // connection are dropped mid-line.
    if (i % 2 == 0) {
      ASSERT_EQ(dropped.request("secret", kWaitIdle), kWaitIdleReply) << "connection " << i;
    }
    // Half a request, then the connection goes.
    ASSERT_TRUE(dropped.send(R"({"token":"secret","step":{"op":"wait)"));
  }
  ScriptClient last(server.port());
  EXPECT_EQ(last.request("secret", kWaitIdle), kWaitIdleReply);
  // The dropped half lines were never run.
  EXPECT_EQ(server.journal().size(), 101u);
}

}  // namespace
}  // namespace qor_script::script_server_load_tcp_test
