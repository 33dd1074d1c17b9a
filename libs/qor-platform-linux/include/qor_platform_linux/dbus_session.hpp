#pragma once

// Opening the session bus: the address, the socket, SASL EXTERNAL and the Hello call.

#include <optional>
#include <string>
#include <string_view>

#include "qor_platform_linux/dbus_connection.hpp"

namespace qor_platform_linux {

// Finds the bus from DBUS_SESSION_BUS_ADDRESS, else XDG_RUNTIME_DIR, and connects to it.
DbusResult<DbusConnection> connect_session_bus();
DbusResult<DbusConnection> connect_and_authenticate(std::string_view address);
// A connected, close-on-exec stream socket for the first usable unix entry of `address`.
DbusResult<int> connect_address(std::string_view address);
// The decoded value of the first `key=value` pair with that key.
std::optional<std::string> address_value(std::string_view parameters, std::string_view key);
std::string escape_address_value(std::string_view bytes);
// One reply line of the handshake without its CR LF, read a byte at a time; waits at most the
// handshake's 10 seconds.
DbusResult<std::string> read_auth_line(int fd);
// Sends Hello (serial 1) and returns the unique name from its reply, within 10 seconds.
DbusResult<std::string> bus_hello(int writer, int reader);

}  // namespace qor_platform_linux
