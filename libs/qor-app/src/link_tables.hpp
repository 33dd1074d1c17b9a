#pragma once
// The program's link-time tables.

#include "qor_app/run.hpp"

namespace qor_app {

// Installs every table with its contributions in their fixed order, the application's element
// ids first; once per process, later calls do nothing.
void install_link_tables(ElementIdDecls application_ids);

}  // namespace qor_app
