#pragma once

// The application GUI tests open their application windows on.

#include <gtk/gtk.h>

#include <string>

#include "qor_core/gobject.hpp"

namespace qor_testing {

// A registered AdwApplication with `id`, not unique, so test programs running side by side do
// not find each other on the bus. A refused registration fails the running test.
qor_core::GRef<GtkApplication> registered_test_application(const std::string& id);

// Destroys every window still open on `application`, for a fixture's tear-down.
void destroy_application_windows(GtkApplication* application);

}  // namespace qor_testing
