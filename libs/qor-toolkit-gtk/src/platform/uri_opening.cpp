// Opening URIs with the desktop's handlers.
#include "platform/uri_opening.hpp"

#include <gio/gio.h>

#include <string>

#include "qor/log.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kTarget = "qor_toolkit_gtk";

}  // namespace

qor::Expected<qor::Unit> open_with_desktop(std::string_view uri) {
  const std::string text(uri);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return qor::Unit{};
  std::string reason = error != nullptr && error->message != nullptr
                           ? std::string(error->message)
                           : std::string("no handler answered");
  if (error != nullptr) g_error_free(error);
  std::string message = "gtk: could not open " + text + ": " + reason;
  qor::log(qor::Level::Warn, kTarget, "{}", message);
  return qor::Expected<qor::Unit>::failure(std::move(message));
}

}  // namespace qor_toolkit_gtk
