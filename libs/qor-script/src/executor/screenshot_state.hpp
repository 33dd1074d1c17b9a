#pragma once
// The process-wide record of failed window captures that screenshot keeps between steps.

namespace qor_script {

// Back to the start: nothing captured yet, captures not declared unsupported, no failures.
void reset_screenshot_capture_state();

}  // namespace qor_script
