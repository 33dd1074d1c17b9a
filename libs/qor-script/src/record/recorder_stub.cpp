// Placeholder until the recorder lands; replaced as a whole by it.
#include "qor_script/recorder.hpp"

namespace qor_script {

void start_recording(std::string) {}

void enable_action_log() {}

}  // namespace qor_script
