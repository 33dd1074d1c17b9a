/*
 * Writes a Response as one JSON object into a caller's string, and sorts steps by the kind of
 * evidence they give. Empty or unset parts of the response are mostly left out, while ok,
 * retryable and screenshot_unsupported are written every time. A memory sample has the same shape
 * alone or nested, because both writers go through one helper.
 */
#include "qor_script_protocol/response.hpp"

#include "qor/json_writer.hpp"

namespace qor_script_protocol {
namespace {

void write_sample(qor::JsonWriter& w, const MemorySample& sample) {
  w.begin_object();
  w.key("bytes");
  // The key stays even without a count: an unknown size is written as null, not dropped.
  if (sample.bytes) {
    w.unsigned_integer(*sample.bytes);
  } else {
    w.null();
  }
  w.key("metric");
  w.string(sample.metric);
  w.end_object();
}

}  // namespace

std::string_view evidence_class_name(EvidenceClass value) noexcept {
  switch (value) {
    case EvidenceClass::Interaction:
      return "interaction";
    case EvidenceClass::Assertion:
      return "assertion";
    case EvidenceClass::Observed:
      return "observed";
    case EvidenceClass::Negative:
      // Falls out to the last return, which also gives every path of the function a result.
      break;
  }
  return "negative";
}

// The case labels are positions in the step variant, so adding or moving an alternative means
// renumbering them here. Index 26 must stay WebEval: std::get throws on a mismatch, and a throw
// inside noexcept ends the program.
std::optional<EvidenceClass> step_evidence_class(const Step& step) noexcept {
  switch (step.index()) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:  // scroll_to … input
    case 15:
    case 16:
    case 18:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:  // set_value … swipe_row
    case 27:
    case 28:
    case 29:
    case 56:  // context_menu, menu, toolbar, focus
      return EvidenceClass::Interaction;
    case 30:
    case 33:
    case 34:
    case 35:
    case 39:
    case 57:  // assert_visible … assert_focused
      return EvidenceClass::Assertion;
    case 26: {
      const auto& eval = std::get<step::WebEval>(step);
      // A script evaluation asserts something only if it names an expected result; otherwise it
      // just observes.
      return eval.contains || eval.text ? EvidenceClass::Assertion : EvidenceClass::Observed;
    }
    case 2:  // wait_for
      return EvidenceClass::Observed;
    case 31:
    case 32:  // assert_missing, assert_hidden
      return EvidenceClass::Negative;
    default:
      return std::nullopt;
  }
}

void write_memory_sample(const MemorySample& sample, std::string& out) {
  qor::JsonWriter w(out);
  write_sample(w, sample);
}

void write_response_json(const Response& r, std::string& out) {
  qor::JsonWriter w(out);
  w.begin_object();
  if (!r.id_evidence.empty()) {
    w.key("id_evidence");
    w.begin_array();
    for (const IdEvidence& e : r.id_evidence) {
      w.begin_object();
      w.key("family");
      w.string(e.family);
      w.key("class");
      w.string(evidence_class_name(e.evidence_class));
      w.end_object();
    }
    w.end_array();
  }
  w.key("ok");
  w.boolean(r.ok);
  if (r.error) {
    w.key("error");
    w.string(*r.error);
  }
  w.key("retryable");
  w.boolean(r.retryable);
  if (r.png_base64) {
    w.key("png_base64");
    w.string(*r.png_base64);
  }
  w.key("screenshot_unsupported");
  w.boolean(r.screenshot_unsupported);
  if (r.capture_revision) {
    w.key("capture_revision");
    w.unsigned_integer(*r.capture_revision);
  }
  if (r.fast_animations) {
    w.key("fast_animations");
    w.boolean(*r.fast_animations);
  }
  if (r.data) {
    w.key("data");
    w.value(*r.data);
  }
  if (r.memory_sample) {
    w.key("memory_sample");
    write_sample(w, *r.memory_sample);
  }
  // Appears only as true; in the other case the key is missing.
  if (r.main_thread_stalled) {
    w.key("main_thread_stalled");
    w.boolean(true);
  }
  w.end_object();
}

}  // namespace qor_script_protocol
