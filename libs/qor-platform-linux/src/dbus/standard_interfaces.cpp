// The peer interface and the generic introspection document.

#include <fmt/format.h>

#include "dbus/standard_interfaces_impl.hpp"

namespace qor_platform_linux::detail {

// Calls to the peer interface are answered by member name, with an error reply when the machine id
// can't be read or the member is unknown, and introspection lists the child nodes that the
// connection reports for a path.
ObjectReply peer_reply(std::string_view member) {
  if (member == "Ping") return std::vector<DbusValue>{};
  if (member == "GetMachineId") {
    auto id = read_machine_id();
    if (!id) return ErrorReply{std::string(kErrorFailed), "no machine id"};
    return std::vector<DbusValue>{string_value(*id)};
  }
  return ErrorReply{std::string(kErrorUnknownMethod),
                    fmt::format("no method {}.{}", kPeerInterface, member)};
}

// The empty first argument means no interface text is added for this object; only child nodes are
// supplied.
ObjectReply introspection_reply(const DbusConnection& connection, std::string_view path) {
  return std::vector<DbusValue>{string_value(introspection_xml("", connection.child_nodes(path)))};
}

}  // namespace qor_platform_linux::detail
