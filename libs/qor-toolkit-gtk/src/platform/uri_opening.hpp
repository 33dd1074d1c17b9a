#pragma once
// Opening URIs with the desktop's handlers. Main thread.

#include <string_view>

#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

// Hands the URI (http, https, mailto, file and any other scheme) to the desktop's default handler
// for its scheme or file type. A refusal is logged at WARN and answered with the handler's error:
// "gtk: could not open {uri}: {reason}".
qor::Expected<qor::Unit> open_with_desktop(std::string_view uri);

}  // namespace qor_toolkit_gtk
