#pragma once
// The action log: one line per recorded action on standard output. Main thread.

#include <optional>
#include <string>

#include "qor_script_protocol/step.hpp"
#include "recording.hpp"

namespace qor_script {

// "qor record ▸ tap new_item  \"New Item\"\n" (the "qorscript ▸ " prefix when not recording);
// none for steps the recorder does not make.
std::optional<std::string> action_log_line(const qor_script_protocol::Step& step,
                                           const StepLabel& label, bool recording);

// Prints the step's line, if it has one, in one write; write errors are ignored.
void format_action_log_line(const qor_script_protocol::Step& step, const StepLabel& label,
                            bool recording);

}  // namespace qor_script
