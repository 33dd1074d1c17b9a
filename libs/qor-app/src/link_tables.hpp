#pragma once
// The program's link-time tables.

namespace qor_app {

// Installs every table with its contributions in their fixed order; once per process, later
// calls do nothing.
void install_link_tables();

}  // namespace qor_app
