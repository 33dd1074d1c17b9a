/*
 * Turns a step into one line of text and prints it to standard output. The wording depends on the
 * step's type; a prefix, the label and a newline are then added around it. An empty optional means
 * the step has no wording, and it passes through each caller, so such a step prints nothing. No
 * state is kept between calls.
 */
#include "action_log.hpp"

#include <cstdio>
#include <string_view>
#include <variant>

#include "qor/text.hpp"
#include "qor/text_forms.hpp"

namespace qor_script {
namespace step = qor_script_protocol::step;

namespace {

std::optional<std::string> action_text(const qor_script_protocol::Step& recorded) {
  if (const auto* tap = std::get_if<step::Tap>(&recorded)) return "tap " + tap->id;
  if (const auto* input = std::get_if<step::Input>(&recorded)) {
    // An input step without text logs the same as one whose text is empty.
    return "input " + input->id + " = " + qor::debug_str(input->text.value_or(""));
  }
  if (const auto* set = std::get_if<step::SetValue>(&recorded)) {
    return "set_value " + set->id + " = " + qor::display_f64(set->value);
  }
  if (const auto* activate = std::get_if<step::Activate>(&recorded)) {
    return "activate " + activate->id + " = " + std::to_string(activate->index);
  }
  if (const auto* select = std::get_if<step::Select>(&recorded)) {
    return "select " + select->id + " = " + std::to_string(select->index);
  }
  if (const auto* navigate = std::get_if<step::Navigate>(&recorded)) {
    return "navigate → " + (navigate->route.empty() ? std::string("/") : navigate->route);
  }
  // Step types not matched above, such as WaitFor, have no wording and so produce no line.
  return std::nullopt;
}

}  // namespace

std::optional<std::string> action_log_line(const qor_script_protocol::Step& step,
                                           const StepLabel& label, bool recording) {
  std::optional<std::string> action = action_text(step);
  if (!action) return std::nullopt;
  std::string line = recording ? "qor record ▸ " : "qorscript ▸ ";
  line += *action;
  if (label) line += "  \"" + qor::collapse_ws(*label) + "\"";
  line += '\n';
  return line;
}

void format_action_log_line(const qor_script_protocol::Step& step, const StepLabel& label,
                            bool recording) {
  const std::optional<std::string> line = action_log_line(step, label, recording);
  if (!line) return;
  // One fwrite holds the stream's lock, so lines of other threads never mix into it.
  std::fwrite(line->data(), 1, line->size(), stdout);
  // Standard output is usually fully buffered when it goes to a pipe or file; flushing makes each
  // line appear as its action happens.
  std::fflush(stdout);
}

}  // namespace qor_script
