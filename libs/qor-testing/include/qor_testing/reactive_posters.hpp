#pragma once

// The reactive library's main and delayed posters for headless tests.

namespace qor_testing {

// Installs, once per process, main and delayed posters that forward to the current ManualLoop
// (a task posted while no loop exists is dropped). Later calls do nothing.
void install_reactive_posters();

}  // namespace qor_testing
