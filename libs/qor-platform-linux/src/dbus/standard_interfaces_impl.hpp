#pragma once

// The answers every connection gives itself: the peer interface and introspection.

#include <optional>
#include <string>
#include <string_view>

#include "qor_platform_linux/dbus_connection.hpp"

namespace qor_platform_linux::detail {

inline constexpr std::string_view kPeerInterface = "org.freedesktop.DBus.Peer";
inline constexpr std::string_view kIntrospectable = "org.freedesktop.DBus.Introspectable";
inline constexpr std::string_view kErrorFailed = "org.freedesktop.DBus.Error.Failed";
inline constexpr std::string_view kErrorUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

// The answer of the peer interface to `member`: Ping, GetMachineId or UnknownMethod.
ObjectReply peer_reply(std::string_view member);

// The generic introspection document of `path`, listing the exported objects below it.
ObjectReply introspection_reply(const DbusConnection& connection, std::string_view path);

// The machine id of /etc/machine-id, else /var/lib/dbus/machine-id, trimmed; nothing when both
// fail or the file that reads holds only white space.
std::optional<std::string> read_machine_id();

}  // namespace qor_platform_linux::detail
