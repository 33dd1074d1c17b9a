// Writing one value to bytes, straight into the writer: each array checks its element signature
// once and its items without building their signatures, and a variant of a basic value writes
// its one-letter signature without building or checking it.

#include <bit>

#include <fmt/format.h>

#include "dbus/packed_array_impl.hpp"
#include "dbus/signature_impl.hpp"
#include "dbus/value_writer_impl.hpp"
#include "qor/utf8.hpp"

namespace qor_platform_linux {
namespace detail {

// Returns the reason the text cannot be sent, or nothing when it can. The reasons are literals, so
// the returned view stays valid.
std::optional<std::string_view> string_error(std::string_view text) noexcept {
  if (text.find('\0') != std::string_view::npos) return "string contains a NUL byte";
  // The length goes out as a 32-bit word, so a longer text could not be described.
  if (text.size() > 0xFFFF'FFFFull) return "string too long";
  // A peer disconnects a client that sends malformed text, so it never leaves here.
  if (!qor::utf8_valid(text)) return "string is not UTF-8";
  return std::nullopt;
}

}  // namespace detail

namespace {

using Done = DbusResult<qor::Unit>;
// The position of each code is the index of its alternative in the value's variant: 0 is "y", 4 is
// "i", 11 is "g". Reordering either side alone would write wrong signatures.
constexpr std::string_view kBasicCodes = "ybnqiuxtdsog";

Done fail(std::string text) { return Done::failure(DbusError::protocol(std::move(text))); }

// Takes the signature of `value` off the front of `signature`; false when it is not there. With
// a valid complete type this is exactly "the signature describes the value".
bool take_signature_of(const DbusValue& value, std::string_view& signature) {
  if (signature.empty()) return false;
  std::size_t index = value.data.index();
  // Indexes up to 11 are the basic types, which a single letter settles; containers need the
  // switch below.
  if (index <= 11) {
    if (signature[0] != kBasicCodes[index]) return false;
    signature.remove_prefix(1);
    return true;
  }
  switch (value.kind()) {
    case DbusKind::Array: {
      const std::string& element = std::get<DbusArray>(value.data).element_signature;
      // Only the declared element signature is compared. The items are not visited, as put_array
      // checks each of them when it writes them.
      if (signature[0] != 'a' || signature.substr(1, element.size()) != element) return false;
      // The text match alone is not enough: element "ii" would match the front of "aii", though
      // "a" covers only one "i". The parsed length 1 differs from the size 2, so it is refused.
      auto length = parse_signature(element, 0);
      if (!length.ok() || length.value() != element.size()) return false;
      signature.remove_prefix(1 + element.size());
      return true;
    }
    case DbusKind::Struct: {
      const auto& fields = std::get<DbusStruct>(value.data).fields;
      if (signature[0] != '(' || fields.empty()) return false;
      signature.remove_prefix(1);
      // Each field removes its own part. For "(iu)" the rest goes from "iu)" to "u)" to ")", and
      // the bracket must then be next.
      for (const DbusValue& field : fields) {
        if (!take_signature_of(field, signature)) return false;
      }
      if (signature.empty() || signature[0] != ')') return false;
      signature.remove_prefix(1);
      return true;
    }
    case DbusKind::DictEntry: {
      const auto& entry = std::get<DbusDictEntry>(value.data);
      if (signature[0] != '{') return false;
      signature.remove_prefix(1);
      if (!take_signature_of(*entry.key, signature) ||
          !take_signature_of(*entry.value, signature)) {
        return false;
      }
      if (signature.empty() || signature[0] != '}') return false;
      signature.remove_prefix(1);
      return true;
    }
    default:
      // A variant matches "v" whatever it holds; put_variant writes and checks the inner signature
      // itself.
      if (signature[0] != 'v') return false;
      signature.remove_prefix(1);
      return true;
  }
}

// The view is passed by value, so the caller's signature stays whole even when matching stops half
// way. Text left over means a mismatch: an "i" value against "iu" leaves "u".
bool has_signature(const DbusValue& value, std::string_view signature) {
  return take_signature_of(value, signature) && signature.empty();
}

Done put_string(ValueWriter& writer, std::string_view text) {
  if (auto error = detail::string_error(text)) return fail(std::string(*error));
  detail::put_checked_string(writer, text);
  return qor::Unit{};
}

Done put_signature(ValueWriter& writer, std::string_view signature) {
  auto checked = check_signature(signature);
  if (!checked.ok()) return checked;
  detail::put_checked_signature(writer, signature);
  return qor::Unit{};
}

// Reads four bytes low end first. The caller makes sure that at + 3 lies inside the vector.
std::uint32_t boolean_at(const std::vector<std::uint8_t>& packed, std::size_t at) {
  return packed[at] | packed[at + 1] << 8 | packed[at + 2] << 16 |
         std::uint32_t{packed[at + 3]} << 24;
}

// The packed elements of a fixed-size array, after its length word and padding.
Done put_packed(ValueWriter& writer, const DbusArray& array, int depth) {
  std::size_t size = detail::packed_element_size(array.element_signature);
  // A size of 0 means the element type has no packed form, and testing it first also keeps the
  // remainder from dividing by zero. Six bytes of a 4-byte type fail as well.
  if (size == 0 || array.packed.size() % size != 0) {
    return fail(fmt::format("packed array of {} holds {} bytes, not whole elements",
                            array.element_signature, array.packed.size()));
  }
  if (depth + 1 > kMaxDepth) return fail("value nests too deeply");
  if (array.packed.size() > kMaxArrayBytes) return fail("array longer than 64 MiB");
  if (array.element_signature[0] == 'b') {
    for (std::size_t at = 0; at < array.packed.size(); at += 4) {
      if (std::uint32_t held = boolean_at(array.packed, at); held > 1) {
        return fail(fmt::format("boolean holds {}", held));
      }
    }
  }
  // The bytes are already in little-endian order, the order put_array uses for the length word, so
  // they are copied unchanged.
  writer.bytes.insert(writer.bytes.end(), array.packed.begin(), array.packed.end());
  return qor::Unit{};
}

// When `signature_checked` is true, the element signatures of arrays within the value are known to
// be valid and put_array skips parsing them.
Done put_value(ValueWriter& writer, const DbusValue& value, int depth, bool signature_checked);

// `element_checked`: the element signature is known to be one valid complete type.
Done put_array(ValueWriter& writer, const DbusArray& array, int depth, bool element_checked) {
  const std::string& element = array.element_signature;
  if (!element_checked) {
    auto length = parse_signature(element, 0);
    if (!length.ok()) return Done::failure(length.error());
    if (length.value() != element.size()) {
      return fail(fmt::format("array element signature {} is not a single complete type", element));
    }
  }
  // The length is not known yet, so its word is reserved and filled in at the end. An index is
  // kept because the byte vector may move as it grows.
  std::size_t length_at = detail::grow(writer, 4, 4);
  // The padding goes in before the start is noted, so it is not counted in the length, and it is
  // written for empty arrays too.
  detail::grow(writer, alignment_of_code(element[0]), 0);
  std::size_t start = writer.bytes.size();
  if (array.is_packed()) {
    auto packed = put_packed(writer, array, depth);
    if (!packed.ok()) return packed;
  }
  for (const DbusValue& item : array.items) {
    // Matching a valid element signature also proves the signatures of arrays nested in the item,
    // which is why put_value can be told they are checked.
    if (!has_signature(item, element)) {
      return fail(fmt::format("array item {} does not match element signature {}",
                              value_signature(item), element));
    }
    auto written = put_value(writer, item, depth + 1, true);
    if (!written.ok()) return written;
    // Stops as soon as the limit is passed, so the remaining items are not written; the test after
    // the loop turns this into the error.
    if (writer.bytes.size() - start > kMaxArrayBytes) break;
  }
  std::size_t content = writer.bytes.size() - start;
  if (content > kMaxArrayBytes) return fail("array longer than 64 MiB");
  // The low byte goes first: a content of 300 bytes is written as 2C 01 00 00.
  for (std::size_t i = 0; i < 4; ++i) {
    writer.bytes[length_at + i] = static_cast<std::uint8_t>(content >> (8 * i));
  }
  return qor::Unit{};
}

// The inner value's signature is written first, then the value one level deeper. A check made on
// the outer value saw only "v", so a container inside has its own signature built and checked
// here.
Done put_variant(ValueWriter& writer, const DbusValue& inner, int depth) {
  if (inner.is_basic()) {
    char code = kBasicCodes[inner.data.index()];
    detail::put_checked_signature(writer, std::string_view(&code, 1));
    return put_value(writer, inner, depth + 1, true);
  }
  std::string signature;
  write_value_signature(inner, signature);
  auto checked = check_signature(signature);
  if (!checked.ok()) return checked;
  detail::put_checked_signature(writer, signature);
  // The signature just checked includes those of nested arrays, so they need no second parse.
  return put_value(writer, inner, depth + 1, true);
}

// Writes one value and calls itself for nested ones. On failure the bytes already appended stay in
// the writer.
Done put_value(ValueWriter& writer, const DbusValue& value, int depth, bool signature_checked) {
  if (depth > kMaxDepth) return fail("value nests too deeply");
  switch (value.kind()) {
    case DbusKind::Byte:
      writer.bytes.push_back(std::get<std::uint8_t>(value.data));
      return qor::Unit{};
    case DbusKind::Boolean:
      // A boolean is widened to a 32-bit number, the form the reader expects.
      detail::put_number(writer, std::uint32_t{std::get<bool>(value.data) ? 1u : 0u});
      return qor::Unit{};
    case DbusKind::Int16:
      // The cast keeps the bits: -2 goes out as FFFE.
      detail::put_number(writer, static_cast<std::uint16_t>(std::get<std::int16_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt16:
      detail::put_number(writer, std::get<std::uint16_t>(value.data));
      return qor::Unit{};
    case DbusKind::Int32:
      detail::put_number(writer, static_cast<std::uint32_t>(std::get<std::int32_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt32:
      detail::put_number(writer, std::get<std::uint32_t>(value.data));
      return qor::Unit{};
    case DbusKind::Int64:
      detail::put_number(writer, static_cast<std::uint64_t>(std::get<std::int64_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt64:
      detail::put_number(writer, std::get<std::uint64_t>(value.data));
      return qor::Unit{};
    case DbusKind::Double:
      // The bits of the double are sent as a 64-bit integer, with no numeric conversion.
      detail::put_number(writer, std::bit_cast<std::uint64_t>(std::get<double>(value.data)));
      return qor::Unit{};
    case DbusKind::String:
      return put_string(writer, std::get<std::string>(value.data));
    case DbusKind::ObjectPath: {
      const std::string& path = std::get<ObjectPath>(value.data).text;
      if (!is_valid_object_path(path)) return fail(fmt::format("invalid object path {}", path));
      detail::put_checked_string(writer, path);
      return qor::Unit{};
    }
    case DbusKind::Signature:
      return put_signature(writer, std::get<Signature>(value.data).text);
    case DbusKind::Array:
      return put_array(writer, std::get<DbusArray>(value.data), depth, signature_checked);
    case DbusKind::Struct: {
      const auto& fields = std::get<DbusStruct>(value.data).fields;
      if (fields.empty()) return fail("a struct needs at least one field");
      // A struct starts on a multiple of 8 whatever its first field is, so even a struct of one
      // byte is padded.
      detail::grow(writer, 8, 0);
      for (const DbusValue& field : fields) {
        auto written = put_value(writer, field, depth + 1, signature_checked);
        if (!written.ok()) return written;
      }
      return qor::Unit{};
    }
    case DbusKind::DictEntry: {
      const auto& entry = std::get<DbusDictEntry>(value.data);
      // The key is tested before any padding is written, so a container key adds no bytes for the
      // entry.
      if (!entry.key->is_basic()) return fail("dict entry key must be a basic type");
      detail::grow(writer, 8, 0);
      auto key = put_value(writer, *entry.key, depth + 1, signature_checked);
      if (!key.ok()) return key;
      return put_value(writer, *entry.value, depth + 1, signature_checked);
    }
    case DbusKind::Variant:
      return put_variant(writer, *std::get<DbusVariant>(value.data).value, depth);
  }
  return qor::Unit{};
}

}  // namespace

// Asking for no bytes after the alignment makes grow add the padding alone.
void ValueWriter::pad_to(std::size_t alignment) { detail::grow(*this, alignment, 0); }

// The value comes from outside, so writing starts with its signatures unchecked. The depth lets a
// caller count levels that already enclose the value.
Done marshal_value(ValueWriter& writer, const DbusValue& value, int depth) {
  return put_value(writer, value, depth, false);
}

}  // namespace qor_platform_linux
