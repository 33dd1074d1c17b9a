#pragma once
// The one entry into automation from the run sequence.

namespace qor_script {

// Main thread, once, before the backend is launched: starts the recorder (QOR_RECORD), the
// action log (QOR_LOG_ACTIONS=1) and the server thread (QORSCRIPT_PORT and QORSCRIPT_TOKEN).
// Without these variables it does nothing at all.
void start_script_from_env();

}  // namespace qor_script
