/*
 * Turns one resident-set reading into a reply. The reading and the optional limit become one
 * message, which is logged, placed in the data object and, with a reason appended, used as the
 * error text. A failed reading is handled before the limit is compared, so its byte count is never
 * judged or shown.
 */
#include "memory/memory_usage.hpp"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "qor/log.hpp"

namespace qor_script {
namespace {

constexpr std::string_view kTarget = "qor_script::memory";
constexpr std::string_view kMetric = "resident_set";

// "52.43 MB (52428800 bytes)": megabytes of 1,000,000 bytes with two decimals, then the count.
std::string size_text(std::uint64_t bytes) {
  return fmt::format("{:.2f} MB ({} bytes)", static_cast<double>(bytes) / 1'000'000.0, bytes);
}

// Null keeps a missing number apart from a real 0.
nlohmann::json optional_count(bool present, std::uint64_t value) {
  return present ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

qor_script_protocol::Response measure_memory_usage(std::optional<std::uint64_t> limit_bytes,
                                                   MemoryReader read) {
  const qor::MemoryReading reading = read();
  std::string message = fmt::format("Memory usage: {} [{}]",
                                    reading.ok ? size_text(reading.bytes) : "unavailable", kMetric);
  if (limit_bytes) message += "; limit " + size_text(*limit_bytes);

  qor_script_protocol::Response reply;
  // Exactly at the limit still passes: with a limit of 1000, 1000 bytes succeeds and 1001 fails.
  if (!reading.ok) {
    reply.error = message + "; cannot measure current app memory";
  } else if (limit_bytes && reading.bytes > *limit_bytes) {
    reply.error = message + "; exceeds limit";
  }
  reply.ok = !reply.error.has_value();
  reply.data = nlohmann::json::object({
      {"bytes", optional_count(reading.ok, reading.bytes)},
      {"limit_bytes", optional_count(limit_bytes.has_value(), limit_bytes.value_or(0))},
      {"message", message},
      {"metric", kMetric},
  });
  qor::log(qor::Level::Info, kTarget, "{}", message);
  return reply;
}

}  // namespace qor_script
