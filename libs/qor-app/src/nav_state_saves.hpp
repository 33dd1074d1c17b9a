#pragma once
// The program's navigation-state store: the preference store's, with each change queued on the
// save writer, so a section switch never waits for a synced write of the whole preference file.
// A change made inside a turn is queued at its end, after the saves the same turn queued (a new
// item's list goes before the section it opened). A newer switch replaces a queued one;
// `flush_saves` (run before the program exits) writes the last. Main thread.

namespace qor_app {

// Installs it as the core's navigation-state store for this thread.
void install_saved_nav_state_store();

}  // namespace qor_app
