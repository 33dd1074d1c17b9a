#pragma once
// The program's navigation-state store: the preference store's, with each change queued on the
// save writer, so a section switch never waits for a synced write of the whole preference file.
// A newer switch replaces a queued one; `flush_saves` (run before the program exits) writes the
// last. Main thread.

namespace qor_app {

// Installs it as the core's navigation-state store for this thread.
void install_saved_nav_state_store();

}  // namespace qor_app
