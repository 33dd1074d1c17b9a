// Arbitrary bytes as what a driver sends on one automation connection, fed to the connection's
// line handling on a host that answers every step at once. Every complete line must be answered
// with one reply line, unless the connection was ended; nothing may crash or grow without bound.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/script_session.hpp"

namespace {

// Small, so that the length cap is reached often.
constexpr std::size_t kMaxLine = 4096;

class AnsweringHost final : public qor_script::SessionHost {
 public:
  bool run_step(qor_script_protocol::Step, const qor_script::ReplyDelivery& deliver) override {
    qor_script_protocol::Response reply;
    reply.ok = true;
    return deliver(reply);
  }
  qor_script_protocol::Response start_memory_watch(std::uint32_t interval_ms) override {
    if (watching || interval_ms < 100 || interval_ms > 60000) std::abort();
    watching = true;
    qor_script_protocol::Response reply;
    reply.ok = true;
    return reply;
  }
  void stop_memory_watch() noexcept override { watching = false; }
  // Bad tokens are slowed within bounds; the fuzzer does not wait for them.
  void pause(std::chrono::milliseconds delay) override {
    if (delay < qor_script::kFirstBadTokenPause || delay > qor_script::kLongestBadTokenPause) {
      std::abort();
    }
  }
  bool write_line(std::string_view line) override {
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1 ||
        line.front() != '{') {
      std::abort();
    }
    ++replies;
    return true;
  }

  std::size_t replies = 0;
  bool watching = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the stream is cut into reads.
  const std::size_t read_size = std::size_t{data[0]} % 97 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  AnsweringHost host;
  bool open = true;
  {
    qor_script::ScriptSession session("token", host, kMaxLine);
    for (std::size_t at = 0; at < stream.size() && open; at += read_size) {
      open = session.feed(stream.substr(at, read_size));
    }
    if (open) session.finish();
  }
  if (host.watching) std::abort();  // a watch never outlives its connection
  const auto lines = static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\n'));
  if (open) {
    // Every line answered, and at most one more for a last line without "\n".
    if (host.replies != lines && host.replies != lines + 1) std::abort();
  } else if (host.replies > lines) {
    std::abort();
  }
  return 0;
}
