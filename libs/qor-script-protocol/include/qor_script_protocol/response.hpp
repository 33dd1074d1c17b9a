#pragma once
// The reply line: one compact JSON object per request, and per memory-watch sample.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_script_protocol/step.hpp"

namespace qor_script_protocol {

// How a step used the element it named.
enum class EvidenceClass : std::uint8_t {
  Interaction = 0,
  Assertion = 1,
  Observed = 2,
  Negative = 3
};

// "interaction", "assertion", "observed", "negative".
std::string_view evidence_class_name(EvidenceClass value) noexcept;

// The class of a step's evidence, or none for operations that give no evidence.
std::optional<EvidenceClass> step_evidence_class(const Step& step) noexcept;

struct IdEvidence {
  std::string family;
  EvidenceClass evidence_class = EvidenceClass::Interaction;  // written as "class"
  friend bool operator==(const IdEvidence&, const IdEvidence&) = default;
};

struct MemorySample {
  std::optional<std::uint64_t> bytes;  // none when the measurement failed
  std::string metric = "resident_set";
  friend bool operator==(const MemorySample&, const MemorySample&) = default;
};

// A new record is a failure with nothing set; members are written in declaration order.
struct Response {
  std::vector<IdEvidence> id_evidence;  // written when not empty
  bool ok = false;
  std::optional<std::string> error;
  bool retryable = false;
  std::optional<std::string> png_base64;
  bool screenshot_unsupported = false;
  std::optional<std::uint32_t> capture_revision;
  std::optional<bool> fast_animations;
  std::optional<nlohmann::json> data;  // objects written in byte order of their names
  std::optional<MemorySample> memory_sample;
  bool main_thread_stalled = false;  // written only when true
  bool retry_soon = false;           // never written: asks the bridge for a quick retry
  friend bool operator==(const Response&, const Response&) = default;
};

// Appends the compact JSON text of `response`, without a line end. Cannot fail: invalid UTF-8
// in texts is written as U+FFFD.
void write_response_json(const Response& response, std::string& out);

// Appends {"bytes":…,"metric":…}.
void write_memory_sample(const MemorySample& sample, std::string& out);

}  // namespace qor_script_protocol
