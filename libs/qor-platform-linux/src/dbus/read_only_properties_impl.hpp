#pragma once

// The Properties interface of an object whose properties are all read-only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_platform_linux/dbus_connection.hpp"

namespace qor_platform_linux::detail {

inline constexpr std::string_view kPropertiesInterface = "org.freedesktop.DBus.Properties";
inline constexpr std::string_view kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

struct PropertySource {
  std::function<std::vector<PropertyPair>()> all;
  std::function<std::optional<DbusValue>(std::string_view)> one;
};

// Get, GetAll and Set of `call`, for an object that serves `own_interface`.
ObjectReply read_only_properties_reply(const IncomingCall& call, std::string_view own_interface,
                                       const PropertySource& source);

// The items of the argument at `index` when it is an array (looked for through variants): its
// Int32 items, its text items (String, ObjectPath, Signature), or all of its unpacked items. A
// missing argument or one that is no array has none.
std::vector<std::int32_t> int32_items(const std::vector<DbusValue>& args, std::size_t index);
std::vector<std::string> text_items(const std::vector<DbusValue>& args, std::size_t index);
std::span<const DbusValue> value_items(const std::vector<DbusValue>& args, std::size_t index);
// How many elements the array argument at `index` holds, whichever form it has; 0 when there is
// no such array. Cheap: a call can be refused for its length before its items are read.
std::size_t array_length(const std::vector<DbusValue>& args, std::size_t index);

}  // namespace qor_platform_linux::detail
