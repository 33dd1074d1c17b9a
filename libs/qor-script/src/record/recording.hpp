#pragma once
// A recording: the steps made from a person's actions, each with the label the person saw, and
// the YAML text of the file that holds them. Main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor_script_protocol/step.hpp"

namespace qor_script {

using StepLabel = std::optional<std::string>;

struct Recording {
  std::vector<qor_script_protocol::Step> steps;
  std::vector<StepLabel> labels;           // one per step
  std::optional<std::string> output_path;  // operating-system bytes
  // A tap or selection was just recorded, in this flush round of the tree: a navigation that
  // follows at once replaces it.
  bool input_pending = false;
  std::uint64_t input_round = 0;
};

// Adds the step and its label, or replaces the last pair when the new step continues it: two
// navigations, or two selections or two inputs on the same id.
void pair_labels_with_steps(Recording& recording, qor_script_protocol::Step step, StepLabel label);

// Replaces the last step and its label. Panics "labels align with steps" when the two lists
// differ in length, and "input_gen implies a last step" when there is no step.
void replace_last_step(Recording& recording, qor_script_protocol::Step step, StepLabel label);

// The script document of `steps`, each label written as a comment on its step's "id:" line
// ("route:" for a navigation): `id: new_item # "New Item"`.
std::string recording_yaml_with_labels(std::span<const qor_script_protocol::Step> steps,
                                       std::span<const StepLabel> labels);

}  // namespace qor_script
