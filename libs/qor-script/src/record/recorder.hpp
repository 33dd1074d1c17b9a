#pragma once
// Recording what a person does as a YAML script, and the action log on standard output.

#include <string>

namespace qor_script {

// Main thread, once: observes the tree's user events and rewrites `path` after every action.
void start_recording(std::string path);

// Main thread, once: prints one line per user action on standard output.
void enable_action_log();

}  // namespace qor_script
