// Small builders and accessors with which object handlers assemble and read values.

#include <algorithm>

#include "dbus/packed_array_impl.hpp"
#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {

// Builds D-Bus values from plain data and reads plain data back out of them. An array has one of
// two forms: a vector of DbusValue in items or, for fixed-size element types, the raw element
// bytes in packed. array_value picks the form, expand_array turns packed bytes into items, and
// equality compares by content when the forms differ. Accessors such as array_items look through
// variants and return pointers into their argument, which must outlive them.
bool operator==(const DbusArray& a, const DbusArray& b) {
  if (a.element_signature != b.element_signature) return false;
  if (a.is_packed() == b.is_packed()) return a.items == b.items && a.packed == b.packed;
  return expand_array(a) == expand_array(b);
}
bool operator==(const DbusStruct& a, const DbusStruct& b) { return a.fields == b.fields; }
bool operator==(const DbusDictEntry& a, const DbusDictEntry& b) {
  return *a.key == *b.key && *a.value == *b.value;
}
bool operator==(const DbusVariant& a, const DbusVariant& b) { return *a.value == *b.value; }

DbusValue string_value(std::string_view text) { return DbusValue(std::string(text)); }
DbusValue object_path_value(std::string_view text) {
  return DbusValue(ObjectPath{std::string(text)});
}
DbusValue signature_value(std::string_view text) { return DbusValue(Signature{std::string(text)}); }

// Three booleans under "b" become 12 packed bytes with no items, while strings under "s" are moved
// into items as they are.
DbusValue array_value(std::string_view element_signature, std::vector<DbusValue> items) {
  DbusArray array{std::string(element_signature), {}, {}};
  // Items of another type stay as they are, for the encoder to refuse with its own text.
  if (detail::packed_element_size(element_signature) == 0 ||
      !detail::pack_items(element_signature[0], items, array.packed)) {
    // Drops whatever pack_items wrote before it gave up, so that only one of the two forms is
    // filled.
    array.packed.clear();
    array.items = std::move(items);
  }
  return DbusValue(std::move(array));
}

DbusValue byte_array_value(std::span<const std::uint8_t> bytes) {
  // The parts are element signature, items and packed; single bytes need no conversion to the
  // packed form.
  return DbusValue(DbusArray{"y", {}, {bytes.begin(), bytes.end()}});
}

DbusValue struct_value(std::vector<DbusValue> fields) {
  return DbusValue(DbusStruct{std::move(fields)});
}

DbusValue dict_entry_value(DbusValue key, DbusValue value) {
  return DbusValue(
      DbusDictEntry{Boxed<DbusValue>(std::move(key)), Boxed<DbusValue>(std::move(value))});
}

DbusValue variant_value(DbusValue inner) {
  return DbusValue(DbusVariant{Boxed<DbusValue>(std::move(inner))});
}

std::vector<DbusValue> string_values(std::span<const std::string> texts) {
  std::vector<DbusValue> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.emplace_back(text);
  return values;
}

// Gives the (yv) shape of an entry in a message header's field array.
DbusValue header_field(std::uint8_t code, DbusValue value) {
  std::vector<DbusValue> fields;
  fields.emplace_back(code);
  fields.push_back(variant_value(std::move(value)));
  return struct_value(std::move(fields));
}

DbusValue filtered_property_map(std::span<const PropertyPair> pairs,
                                std::span<const std::string> names) {
  std::vector<DbusValue> entries;
  for (const PropertyPair& pair : pairs) {
    // Empty `names` means no filter, so every pair is kept. The result follows the order of
    // `pairs`, and a requested name that has no pair is left out without an error.
    if (!names.empty() && std::find(names.begin(), names.end(), pair.first) == names.end()) {
      continue;
    }
    entries.push_back(dict_entry_value(string_value(pair.first), variant_value(pair.second)));
  }
  // The element signature is given even when no entry is left, so an empty map still has the type
  // a{sv}.
  return array_value("{sv}", std::move(entries));
}

DbusValue property_map(std::span<const PropertyPair> pairs) {
  return filtered_property_map(pairs, {});
}

// The first of several equal names wins. The pointer leads into the caller's storage and lasts
// only as long as that does.
const PropertyPair* find_property(std::span<const PropertyPair> pairs, std::string_view name) {
  for (const PropertyPair& pair : pairs) {
    if (pair.first == name) return &pair;
  }
  return nullptr;
}

std::vector<DbusValue> group_properties(std::span<const PropertyGroup> groups,
                                        std::span<const std::string> names) {
  std::vector<DbusValue> items;
  items.reserve(groups.size());
  // Each group yields one item, in order; a group with none of the requested properties yields its
  // id with an empty map.
  for (const PropertyGroup& group : groups) {
    std::vector<DbusValue> fields;
    fields.emplace_back(group.id);
    fields.push_back(filtered_property_map(group.pairs, names));
    items.push_back(struct_value(std::move(fields)));
  }
  return items;
}

std::vector<DbusValue> layout_children(std::vector<DbusValue> child_nodes) {
  std::vector<DbusValue> children;
  children.reserve(child_nodes.size());
  // A menu node contains nodes of its own kind, which a D-Bus signature cannot express; variants
  // hide the nested type, so the children can form an array of type av.
  for (DbusValue& node : child_nodes) children.push_back(variant_value(std::move(node)));
  return children;
}

// Unwraps any depth of variants, and returns a value that is no variant as it is. The reference
// points into `value`, so a temporary argument must not be outlived.
const DbusValue& strip_variants(const DbusValue& value) noexcept {
  const DbusValue* current = &value;
  while (const auto* variant = current->get_if<DbusVariant>()) current = &*variant->value;
  return *current;
}

// Strings, object paths and signatures are accepted alike, so a caller that must tell them apart
// has to look at the type itself. The view points into `value`; value_as_string makes a copy.
std::optional<std::string_view> value_as_str(const DbusValue& value) noexcept {
  const DbusValue& inner = strip_variants(value);
  if (const auto* text = inner.get_if<std::string>()) return std::string_view(*text);
  if (const auto* path = inner.get_if<ObjectPath>()) return std::string_view(path->text);
  if (const auto* signature = inner.get_if<Signature>()) return std::string_view(signature->text);
  return std::nullopt;
}

std::optional<std::string> value_as_string(const DbusValue& value) {
  auto text = value_as_str(value);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// A packed array gives nullptr just as a value of another type does; packed_array_bytes or
// expand_array serves that form.
const std::vector<DbusValue>* array_items(const DbusValue& value) noexcept {
  const auto* array = strip_variants(value).get_if<DbusArray>();
  return array && !array->is_packed() ? &array->items : nullptr;
}

const std::vector<std::uint8_t>* packed_array_bytes(const DbusValue& value) noexcept {
  const auto* array = strip_variants(value).get_if<DbusArray>();
  // An empty array of a fixed-size type passes and yields an empty vector, not nullptr. One that
  // holds items, as array_value leaves it when they could not be packed, is refused.
  if (array == nullptr || detail::packed_element_size(array->element_signature) == 0 ||
      !array->items.empty()) {
    return nullptr;
  }
  return &array->packed;
}

std::vector<DbusValue> expand_array(const DbusArray& array) {
  if (!array.is_packed()) return array.items;
  std::size_t size = detail::packed_element_size(array.element_signature);
  std::vector<DbusValue> items;
  // A size of 0 would divide by zero below and keep the loop from advancing.
  if (size == 0) return items;
  items.reserve(array.packed.size() / size);
  // Bytes at the end that make no whole element are left out: 10 bytes of 4-byte elements give two
  // items.
  for (std::size_t at = 0; at + size <= array.packed.size(); at += size) {
    items.push_back(detail::unpack_element(array.element_signature[0], array.packed.data() + at));
  }
  return items;
}

const std::vector<DbusValue>* struct_fields(const DbusValue& value) noexcept {
  const auto* fields = strip_variants(value).get_if<DbusStruct>();
  return fields ? &fields->fields : nullptr;
}

std::string introspection_xml(std::string_view object_xml,
                              std::span<const std::string> child_names) {
  static constexpr std::string_view kPrefix =
      "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
      "<node>\n"
      " <interface name=\"org.freedesktop.DBus.Peer\">\n"
      "  <method name=\"Ping\"/>\n"
      "  <method name=\"GetMachineId\"><arg type=\"s\" name=\"machine_uuid\" "
      "direction=\"out\"/></method>\n"
      " </interface>\n"
      " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
      "  <method name=\"Introspect\"><arg type=\"s\" name=\"xml_data\" "
      "direction=\"out\"/></method>\n"
      " </interface>\n";
  // An edit that changes the literal's length stops the build until this number is changed as
  // well.
  static_assert(kPrefix.size() == 481);
  std::string xml(kPrefix);
  // Inserted unescaped, so it must already be XML that can stand inside a node element; the same
  // holds for the child names within their attribute.
  xml += object_xml;
  for (const std::string& name : child_names) {
    xml += " <node name=\"";
    xml += name;
    xml += "\"/>\n";
  }
  xml += "</node>\n";
  return xml;
}

}  // namespace qor_platform_linux
