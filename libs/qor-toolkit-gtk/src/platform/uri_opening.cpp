// Opening URIs with the desktop's handlers.
#include "platform/uri_opening.hpp"

#include <gio/gio.h>

#include <string>

#include "qor/log.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kUriTarget = "qor_toolkit_gtk";

}  // namespace

qor::Expected<qor::Unit> open_with_desktop(std::string_view uri) {
  // GIO reads a null-terminated string, which a view does not promise, so the URI is copied first.
  const std::string text(uri);
  qor_core::GOwned<GError> error;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, qor_core::out_param(error)))
    return qor::Unit{};
  // The fixed words stand in when the call fails without an error or message, so the reason is
  // never a null pointer.
  std::string reason = error && error->message != nullptr ? std::string(error->message)
                                                          : std::string("no handler answered");
  std::string message = "gtk: could not open " + text + ": " + reason;
  // Logged before the return, which moves the message away.
  qor::log(qor::Level::Warn, kUriTarget, "{}", message);
  return qor::Expected<qor::Unit>::failure(std::move(message));
}

}  // namespace qor_toolkit_gtk
