/*
 * Compares the replies of measure_memory_usage with complete JSON lines, then checks what it logs.
 * The first two tests pass in a reader, so the byte count is fixed and the text can be compared
 * exactly, key order included. The last one uses the default reader on the running process, where
 * only the shape of the message and a count above zero can be checked.
 */
#include "memory/memory_usage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qor_testing/capture_log.hpp"

namespace qor_script::memory_usage_test {
namespace {

using qor::MemoryReading;

// 50 * 1024 * 1024 bytes. The messages divide by 1000000, which is why they show 52.43 MB and not
// 50.
MemoryReading fifty_mebibytes() { return {true, 52428800}; }
// The first member says whether the reading worked. The 0 beside it must not surface as a count:
// the reply carries null for bytes.
MemoryReading unreadable() { return {false, 0}; }

std::string reply_line(const qor_script_protocol::Response& reply) {
  std::string line;
  qor_script_protocol::write_response_json(reply, line);
  return line;
}

TEST(MemoryUsage, AnswersTheResidentSetAgainstAnOptionalLimit) {
  struct Case {
    MemoryReader read;
    std::optional<std::uint64_t> limit;
    std::string line;
  };
  // A limit of 52428799 fails by a single byte although both figures round to 52.43 MB, so the
  // exact counts in brackets are what tells them apart. The reason for a failure, such as "exceeds
  // limit", is added to error only; the message inside data stays without it.
  const Case cases[] = {
      {fifty_mebibytes, std::nullopt,
       R"j({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":{"bytes":52428800,)j"
       R"j("limit_bytes":null,"message":"Memory usage: 52.43 MB (52428800 bytes) [resident_set]",)j"
       R"j("metric":"resident_set"}})j"},
      // A count equal to the limit passes.
      {fifty_mebibytes, 52428800,
       R"j({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":{"bytes":52428800,)j"
       R"j("limit_bytes":52428800,"message":"Memory usage: 52.43 MB (52428800 bytes) )j"
       R"j([resident_set]; limit 52.43 MB (52428800 bytes)","metric":"resident_set"}})j"},
      {fifty_mebibytes, 52428799,
       R"j({"ok":false,"error":"Memory usage: 52.43 MB (52428800 bytes) [resident_set]; limit )j"
       R"j(52.43 MB (52428799 bytes); exceeds limit","retryable":false,)j"
       R"j("screenshot_unsupported":false,"data":{"bytes":52428800,"limit_bytes":52428799,)j"
       R"j("message":"Memory usage: 52.43 MB (52428800 bytes) [resident_set]; limit 52.43 MB )j"
       R"j((52428799 bytes)","metric":"resident_set"}})j"},
      {unreadable, std::nullopt,
       R"j({"ok":false,"error":"Memory usage: unavailable [resident_set]; cannot measure current )j"
       R"j(app memory","retryable":false,"screenshot_unsupported":false,"data":{"bytes":null,)j"
       R"j("limit_bytes":null,"message":"Memory usage: unavailable [resident_set]",)j"
       R"j("metric":"resident_set"}})j"},
      // Without a reading the limit cannot pass either.
      {unreadable, 0,
       R"j({"ok":false,"error":"Memory usage: unavailable [resident_set]; limit 0.00 MB (0 bytes); )j"
       R"j(cannot measure current app memory","retryable":false,"screenshot_unsupported":false,)j"
       R"j("data":{"bytes":null,"limit_bytes":0,"message":"Memory usage: unavailable )j"
       R"j([resident_set]; limit 0.00 MB (0 bytes)","metric":"resident_set"}})j"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_line(measure_memory_usage(c.limit, c.read)), c.line);
  }
}

// One byte is far below the reading, so this reply is a failure, yet the line is logged at info
// and without "exceeds limit": the log gets the message, not the error.
TEST(MemoryUsage, LogsTheMessageOnceAtInfo) {
  qor_testing::CaptureLog log;
  measure_memory_usage(std::uint64_t{1}, fifty_mebibytes);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "INFO  qor_script::memory: Memory usage: 52.43 MB (52428800 bytes) "
                             "[resident_set]; limit 0.00 MB (1 bytes)"});
}

TEST(MemoryUsage, MeasuresThisProcess) {
  qor_testing::CaptureLog log;
  const qor_script_protocol::Response reply = measure_memory_usage(std::nullopt);
  // Must stop the test on failure, since a failed reading answers null for bytes and the next line
  // reads a number.
  ASSERT_TRUE(reply.ok) << reply.error.value_or("");
  EXPECT_GT(reply.data->at("bytes").get<std::uint64_t>(), 0U);
  const std::string message = reply.data->at("message").get<std::string>();
  EXPECT_TRUE(message.starts_with("Memory usage: ")) << message;
  // With no limit given, nothing may follow the metric name.
  EXPECT_TRUE(message.ends_with(" bytes) [resident_set]")) << message;
  EXPECT_EQ(log.count(qor::Level::Info, "qor_script::memory"), 1U);
}

}  // namespace
}  // namespace qor_script::memory_usage_test
