#pragma once

// The handshake's steps, each bounded by the handshake's one deadline.

#include <sys/types.h>

#include <optional>
#include <string>

#include "dbus/socket_io_impl.hpp"
#include "qor_platform_linux/dbus_error.hpp"

namespace qor_platform_linux::detail {

// The SASL EXTERNAL exchange on a connected socket, up to and including BEGIN.
DbusResult<qor::Unit> authenticate(int fd, Deadline deadline);
// "AUTH EXTERNAL <hex of the decimal uid>\r\n", or without argument when there is no uid.
std::string auth_line(std::optional<uid_t> uid);
DbusResult<std::string> read_auth_line(int fd, Deadline deadline);
DbusResult<std::string> bus_hello(int writer, int reader, Deadline deadline);

}  // namespace qor_platform_linux::detail
