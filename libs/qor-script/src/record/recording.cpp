/*
 * Keeps a recording's steps and labels as two parallel lists and renders them as YAML with the
 * labels as trailing comments. A new step is appended, or overwrites the last one when it
 * continues it. Rendering copies the YAML line by line and finds each entry's step by counting
 * entries, so an index must mean the same step in both lists.
 */
#include "recording.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "qor/panic.hpp"
#include "qor/text.hpp"
#include "qor_script_protocol/script_document.hpp"

namespace qor_script {
namespace step = qor_script_protocol::step;
using qor_script_protocol::Step;

namespace {

// Two steps that the later one continues: its value is the one to keep.
bool continues(const Step& earlier, const Step& later) {
  // Navigations merge whatever their routes: /a followed directly by /b keeps only /b.
  if (std::holds_alternative<step::Navigate>(earlier)) {
    return std::holds_alternative<step::Navigate>(later);
  }
  if (const auto* a = std::get_if<step::Select>(&earlier)) {
    const auto* b = std::get_if<step::Select>(&later);
    return b != nullptr && a->id == b->id;
  }
  // Text "a" and then "ab" on the same id leaves one input step, with "ab".
  if (const auto* a = std::get_if<step::Input>(&earlier)) {
    const auto* b = std::get_if<step::Input>(&later);
    return b != nullptr && a->id == b->id;
  }
  // Two taps on the same id stay two steps, since each is an action of its own.
  return false;
}

// The member line that carries a step's label, or none for steps that show no label.
std::optional<std::string_view> labelled_member(const Step& step) {
  if (std::holds_alternative<step::Navigate>(step)) return "route:";
  if (std::holds_alternative<step::WaitFor>(step) || std::holds_alternative<step::Tap>(step) ||
      std::holds_alternative<step::Input>(step) || std::holds_alternative<step::Activate>(step) ||
      std::holds_alternative<step::Select>(step)) {
    return "id:";
  }
  return std::nullopt;
}

std::string label_comment(std::string_view label) {
  std::string text = qor::collapse_ws(label);
  // The label is put between quotes, so its own are dropped: say "hi" becomes # "say hi".
  std::erase(text, '"');
  return " # \"" + text + "\"";
}

}  // namespace

void replace_last_step(Recording& recording, Step step, StepLabel label) {
  if (recording.steps.size() != recording.labels.size()) qor::panic("labels align with steps");
  if (recording.steps.empty()) qor::panic("input_gen implies a last step");
  recording.steps.back() = std::move(step);
  recording.labels.back() = std::move(label);
}

void pair_labels_with_steps(Recording& recording, Step step, StepLabel label) {
  if (!recording.steps.empty() && continues(recording.steps.back(), step)) {
    replace_last_step(recording, std::move(step), std::move(label));
    return;
  }
  recording.steps.push_back(std::move(step));
  recording.labels.push_back(std::move(label));
}

std::string recording_yaml_with_labels(std::span<const Step> steps,
                                       std::span<const StepLabel> labels) {
  const std::string yaml = qor_script_protocol::script_to_yaml(steps);
  std::string out;
  out.reserve(yaml.size() + 32 * labels.size());
  std::optional<std::size_t> entry;  // the flow entry being copied
  bool comment_allowed = false;
  for (const std::string& line : qor::lines(yaml)) {
    out += line;
    // Only an unindented dash opens an entry: the first sets the index to 0, the next to 1. Nested
    // list items are indented and must not advance it.
    if (line.starts_with("- ")) {
      entry = entry ? *entry + 1 : 0;
      comment_allowed = true;
    } else if (comment_allowed && entry && *entry < steps.size() && *entry < labels.size() &&
               labels[*entry]) {
      const std::optional<std::string_view> member = labelled_member(steps[*entry]);
      if (member && qor::trim_start_ws(line).starts_with(*member)) {
        out += label_comment(*labels[*entry]);
        // One comment per entry: a later line that also starts with the member name is copied
        // unchanged.
        comment_allowed = false;
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace qor_script
