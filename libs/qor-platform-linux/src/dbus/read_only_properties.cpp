// The read-only Properties interface shared by the tray's objects.

#include <fmt/format.h>

#include "dbus/read_only_properties_impl.hpp"

#include "dbus/packed_array_impl.hpp"

namespace qor_platform_linux::detail {
namespace {

// Answers Properties calls for an object whose properties cannot be set, and reads array arguments
// out of incoming calls. The reply function checks the arguments, then asks the PropertySource for
// one value or all of them. The array helpers share array_argument, which looks through variants,
// and they treat a missing or wrongly typed argument as empty instead of failing. An array may
// come as items or as packed wire bytes, so helpers for fixed-size elements handle both forms.
ErrorReply not_a_string(std::size_t index) {
  return error_reply(kInvalidArgs, fmt::format("argument {} must be a string", index));
}

// Null covers both a missing argument and one of another type. The pointer refers into `args`.
const std::string* string_argument(const std::vector<DbusValue>& args, std::size_t index) {
  return index < args.size() ? args[index].get_if<std::string>() : nullptr;
}

}  // namespace

ObjectReply read_only_properties_reply(const IncomingCall& call, std::string_view own_interface,
                                       const PropertySource& source) {
  auto ours = [&](const std::string& interface) {
    // An empty interface name means no particular interface, so it is answered as the object's
    // own.
    return interface.empty() || interface == own_interface;
  };
  if (call.member == "GetAll") {
    const std::string* interface = string_argument(call.args, 0);
    if (interface == nullptr) return not_a_string(0);
    // A foreign interface gets an empty map here, whereas Get answers it with an error.
    if (!ours(*interface)) return std::vector<DbusValue>{property_map({})};
    const std::vector<PropertyPair> pairs = source.all();
    return std::vector<DbusValue>{property_map(pairs)};
  }
  if (call.member == "Get") {
    const std::string* interface = string_argument(call.args, 0);
    if (interface == nullptr) return not_a_string(0);
    const std::string* name = string_argument(call.args, 1);
    // Checked before the interface, because the error for a foreign interface names the property.
    if (name == nullptr) return not_a_string(1);
    if (!ours(*interface)) return unknown_property_error(*name);
    std::optional<DbusValue> value = source.one(*name);
    if (!value) return unknown_property_error(*name);
    return std::vector<DbusValue>{variant_value(std::move(*value))};
  }
  // Refused before any argument is looked at, so even a malformed Set gets this error.
  if (call.member == "Set") {
    return error_reply("org.freedesktop.DBus.Error.PropertyReadOnly", "properties are read-only");
  }
  return unknown_method_error(call);
}

namespace {

const DbusArray* array_argument(const std::vector<DbusValue>& args, std::size_t index) {
  if (index >= args.size()) return nullptr;
  return strip_variants(args[index]).get_if<DbusArray>();
}

}  // namespace

std::vector<std::int32_t> int32_items(const std::vector<DbusValue>& args, std::size_t index) {
  std::vector<std::int32_t> ids;
  const DbusArray* array = array_argument(args, index);
  if (array == nullptr) return ids;
  if (array->is_packed()) {
    // Received "ai" arrives as its little-endian wire bytes.
    if (array->element_signature != "i") return ids;
    ids.reserve(array->packed.size() / 4);
    // A trailing partial element is ignored: 10 bytes give two numbers.
    for (std::size_t i = 0; i + 3 < array->packed.size(); i += 4) {
      const std::uint32_t bits =
          std::uint32_t{array->packed[i]} | std::uint32_t{array->packed[i + 1]} << 8 |
          std::uint32_t{array->packed[i + 2]} << 16 | std::uint32_t{array->packed[i + 3]} << 24;
      ids.push_back(static_cast<std::int32_t>(bits));
    }
    return ids;
  }
  for (const DbusValue& item : array->items) {
    // Items of other types are skipped, so the result can be shorter than array_length reports.
    if (const auto* id = item.get_if<std::int32_t>()) ids.push_back(*id);
  }
  return ids;
}

std::vector<std::string> text_items(const std::vector<DbusValue>& args, std::size_t index) {
  std::vector<std::string> texts;
  const DbusArray* array = array_argument(args, index);
  if (array == nullptr) return texts;
  // Texts have no fixed size and are never packed, so only the items form matters here.
  for (const DbusValue& item : array->items) {
    if (auto text = value_as_str(item)) texts.emplace_back(*text);
  }
  return texts;
}

// The span views the array inside `args` and copies nothing, so `args` must outlive it and stay
// unchanged.
std::span<const DbusValue> value_items(const std::vector<DbusValue>& args, std::size_t index) {
  const DbusArray* array = array_argument(args, index);
  if (array == nullptr) return {};
  return array->items;
}

std::size_t array_length(const std::vector<DbusValue>& args, std::size_t index) {
  const DbusArray* array = array_argument(args, index);
  if (array == nullptr) return 0;
  if (!array->is_packed()) return array->items.size();
  const std::size_t element = packed_element_size(array->element_signature);
  // Twelve packed bytes of "i" count as 3. The zero test avoids a division by zero for a signature
  // with no fixed size.
  return element == 0 ? 0 : array->packed.size() / element;
}

}  // namespace qor_platform_linux::detail
