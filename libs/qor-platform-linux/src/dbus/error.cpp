// Construction and display of the D-Bus client's error values.

#include <cstring>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_error.hpp"

namespace qor_platform_linux {

DbusError DbusError::no_session_bus(std::string text) {
  return {DbusErrorKind::NoSessionBus, std::move(text), {}};
}

DbusError DbusError::io(std::string text) { return {DbusErrorKind::Io, std::move(text), {}}; }

DbusError DbusError::os(int error_number) {
  char buffer[256] = {};
  // The GNU variant returns the text, which may or may not live in the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return io(fmt::format("{} (os error {})", text, error_number));
}

DbusError DbusError::auth(std::string text) { return {DbusErrorKind::Auth, std::move(text), {}}; }

DbusError DbusError::protocol(std::string text) {
  return {DbusErrorKind::Protocol, std::move(text), {}};
}

DbusError DbusError::remote(std::string name, std::string message) {
  return {DbusErrorKind::Remote, std::move(message), std::move(name)};
}

std::string DbusError::to_text() const {
  switch (kind) {
    case DbusErrorKind::Unsupported:
      return "D-Bus is not available on this platform";
    case DbusErrorKind::NoSessionBus:
      return fmt::format("no session bus: {}", text);
    case DbusErrorKind::Io:
      return fmt::format("D-Bus socket error: {}", text);
    case DbusErrorKind::Auth:
      return fmt::format("D-Bus authentication failed: {}", text);
    case DbusErrorKind::Protocol:
      return fmt::format("D-Bus protocol error: {}", text);
    case DbusErrorKind::Closed:
      return text.empty() ? std::string("D-Bus connection closed")
                          : fmt::format("D-Bus connection closed: {}", text);
    case DbusErrorKind::TimedOut:
      return text.empty() ? std::string("D-Bus call timed out")
                          : fmt::format("D-Bus {} timed out", text);
    case DbusErrorKind::ReaderThreadCall:
      return "blocking D-Bus call made from the connection's reader thread";
    case DbusErrorKind::Remote:
      return text.empty() ? name : fmt::format("{}: {}", name, text);
  }
  return {};
}

}  // namespace qor_platform_linux
