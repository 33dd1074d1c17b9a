// Writing one value to bytes and reading it back, in either byte order.

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "dbus/packed_array_impl.hpp"
#include "dbus/signature_impl.hpp"
#include "qor/utf8.hpp"
#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {
namespace {

using Done = DbusResult<qor::Unit>;
using Read = DbusResult<DbusValue>;

// Converts DbusValue trees to D-Bus wire bytes and back. marshal_value and unmarshal_value are the
// entry points; they recurse into nested values with the depth raised by one, and refuse a depth
// beyond kMaxDepth. Writing is little-endian, while reading follows the reader's big_endian flag.
// Padding is counted from the first byte of the buffer, so a buffer has to begin on an 8-byte
// boundary of the message. After a failure the writer may hold part of a value and the reader may
// have moved, so neither can simply be carried on with.
Done fail(std::string text) { return Done::failure(DbusError::protocol(std::move(text))); }
Read read_fail(std::string text) { return Read::failure(DbusError::protocol(std::move(text))); }

template <class U>
void put(ValueWriter& writer, U value) {
  // Numbers are aligned to their own size: after 5 bytes a 32-bit value gets 3 zeros before it and
  // starts at 8. The shifts below then put the lowest byte first on any host.
  writer.pad_to(sizeof(U));
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    writer.bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void put_text(ValueWriter& writer, std::string_view text) {
  std::size_t at = writer.bytes.size();
  writer.bytes.resize(at + text.size() + 1);  // the last byte stays 0
  // An empty view may have a null data pointer, which memcpy must not be given even for 0 bytes.
  if (!text.empty()) std::memcpy(writer.bytes.data() + at, text.data(), text.size());
}

Done put_signature(ValueWriter& writer, std::string_view signature) {
  auto checked = check_signature(signature);
  if (!checked.ok()) return checked;
  // A signature has a single length byte and no padding, unlike a string; this works because D-Bus
  // limits signatures to 255 characters.
  writer.bytes.push_back(static_cast<std::uint8_t>(signature.size()));
  put_text(writer, signature);
  return qor::Unit{};
}

Done put_string(ValueWriter& writer, std::string_view text) {
  // The text ends with a NUL on the wire, and a reader such as take_string refuses one inside it.
  if (text.find('\0') != std::string_view::npos) return fail("string contains a NUL byte");
  if (text.size() > 0xFFFF'FFFFull) return fail("string too long");
  // A peer disconnects a client that sends malformed text, so it never leaves here.
  if (!qor::utf8_valid(text)) return fail("string is not UTF-8");
  // The length leaves out the closing NUL: "abc" is written as 3 followed by four bytes.
  put(writer, static_cast<std::uint32_t>(text.size()));
  put_text(writer, text);
  return qor::Unit{};
}

// Appends the packed elements of a fixed-size array after its length word and padding.
Done put_packed(ValueWriter& writer, const DbusArray& array, int depth) {
  std::size_t size = detail::packed_element_size(array.element_signature);
  // Testing for 0 first keeps the remainder from dividing by zero. With 8-byte elements, 20 bytes
  // leave a remainder of 4 and are refused.
  if (size == 0 || array.packed.size() % size != 0) {
    return fail(fmt::format("packed array of {} holds {} bytes, not whole elements",
                            array.element_signature, array.packed.size()));
  }
  // Elements written one by one would go through marshal_value at depth + 1, so the packed form
  // fails at the same depth.
  if (depth + 1 > kMaxDepth) return fail("value nests too deeply");
  if (array.packed.size() > kMaxArrayBytes) return fail("array longer than 64 MiB");
  // Packed booleans are raw 4-byte words that no bool has passed through, so each is checked here;
  // D-Bus allows only 0 and 1.
  if (array.element_signature[0] == 'b') {
    for (std::size_t at = 0; at < array.packed.size(); at += 4) {
      std::uint32_t held = array.packed[at] | array.packed[at + 1] << 8 |
                           array.packed[at + 2] << 16 | std::uint32_t{array.packed[at + 3]} << 24;
      if (held > 1) return fail(fmt::format("boolean holds {}", held));
    }
  }
  // Copied in one go, since packed bytes are little-endian like the writer's output and
  // marshal_value has already padded to the element's alignment.
  writer.bytes.insert(writer.bytes.end(), array.packed.begin(), array.packed.end());
  return qor::Unit{};
}

// ---- Reading --------------------------------------------------------------------------------

DbusError truncated() { return DbusError::protocol("message truncated"); }

// Moves to the next multiple of `alignment`; padding bytes are not examined.
bool align(ValueReader& reader, std::size_t alignment) {
  // Rounds up: position 5 with alignment 4 moves to 8, and 8 stays at 8.
  std::size_t pos = (reader.pos + alignment - 1) / alignment * alignment;
  // Landing exactly on the end is accepted, because an empty array may finish there; whoever reads
  // on checks the remaining bytes.
  if (pos > reader.bytes.size()) return false;
  reader.pos = pos;
  return true;
}

template <class U>
DbusResult<U> take(ValueReader& reader) {
  if (!align(reader, sizeof(U))) {
    return DbusResult<U>::failure(DbusError::protocol("message truncated in padding"));
  }
  // align leaves pos at or below the size, so this subtraction cannot wrap.
  if (reader.bytes.size() - reader.pos < sizeof(U)) return DbusResult<U>::failure(truncated());
  U value = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    // For the four bytes 00 00 01 02, big-endian shifts of 24, 16, 8 and 0 give 258; little-endian
    // order uses 0, 8, 16 and 24.
    std::size_t shift = reader.big_endian ? 8 * (sizeof(U) - 1 - i) : 8 * i;
    value = static_cast<U>(value | (static_cast<U>(reader.bytes[reader.pos + i]) << shift));
  }
  reader.pos += sizeof(U);
  return value;
}

// Checks no bounds, so callers compare the length with the buffer first. The view points into that
// buffer, which is why they copy the text before returning it.
std::string_view text_at(const ValueReader& reader, std::size_t pos, std::size_t length) {
  return {reinterpret_cast<const char*>(reader.bytes.data()) + pos, length};
}

DbusResult<std::string> take_string(ValueReader& reader) {
  using R = DbusResult<std::string>;
  auto length = take<std::uint32_t>(reader);
  if (!length.ok()) return R::failure(length.error());
  // Added in 64 bits, so that a length near 2^32 cannot wrap where size_t has 32 bits.
  std::uint64_t end = std::uint64_t{reader.pos} + length.value();
  // `end` is the index of the closing NUL. For "abc" starting at 4 it is 7, so at least 8 bytes
  // must be there.
  if (end + 1 > reader.bytes.size()) return R::failure(truncated());
  std::string_view text = text_at(reader, reader.pos, length.value());
  // Covers both a missing NUL at the end and an extra one inside, under the same error text.
  if (reader.bytes[end] != 0 || text.find('\0') != std::string_view::npos) {
    return R::failure(DbusError::protocol("string is not NUL-terminated"));
  }
  if (!qor::utf8_valid(text)) return R::failure(DbusError::protocol("string is not UTF-8"));
  reader.pos = end + 1;
  return std::string(text);
}

DbusResult<std::string> take_signature(ValueReader& reader) {
  using R = DbusResult<std::string>;
  if (reader.pos >= reader.bytes.size()) return R::failure(truncated());
  // The length is one byte, so it is at most 255 and needs no alignment; start + length is the
  // index of the closing NUL.
  std::size_t length = reader.bytes[reader.pos];
  std::size_t start = reader.pos + 1;
  if (start + length + 1 > reader.bytes.size()) return R::failure(truncated());
  if (reader.bytes[start + length] != 0) {
    return R::failure(DbusError::protocol("signature is not NUL-terminated"));
  }
  std::string_view text = text_at(reader, start, length);
  if (!qor::utf8_valid(text)) return R::failure(DbusError::protocol("signature is not ASCII"));
  auto checked = check_signature(text);
  if (!checked.ok()) return R::failure(checked.error());
  reader.pos = start + length + 1;
  return std::string(text);
}

template <class U>
Read read_number(ValueReader& reader) {
  auto value = take<U>(reader);
  if (!value.ok()) return Read::failure(value.error());
  return DbusValue(value.value());
}

template <class S, class U>
Read read_signed(ValueReader& reader) {
  auto value = take<U>(reader);
  if (!value.ok()) return Read::failure(value.error());
  // Reading the unsigned bits and converting them keeps the two's complement value: 0xFFFF becomes
  // -1.
  return DbusValue(static_cast<S>(value.value()));
}

// The elements of a fixed-size basic type, kept as their little-endian bytes.
Read read_packed(ValueReader& reader, DbusArray array, std::size_t size, std::size_t length,
                 int depth) {
  // An empty array has no element that could nest too deeply, so it passes at the limit, as it
  // does in the item loop of read_array.
  if (length != 0 && depth + 1 > kMaxDepth) return read_fail("value nests too deeply");
  // With 4-byte elements and a length of 10, the last element lacks 2 bytes. If fewer than 2 bytes
  // follow the array the message is truncated; otherwise the element overruns the stated length.
  // read_array has checked that pos + length lies within the buffer, so the subtraction cannot
  // wrap.
  if (length % size != 0) {
    // The last element would pass the end: no alignment gap fits inside such an array.
    return read_fail(size - length % size > reader.bytes.size() - reader.pos - length
                         ? "message truncated"
                         : "array items overrun the array length");
  }
  const std::uint8_t* from = reader.bytes.data() + reader.pos;
  array.packed.assign(from, from + length);
  // Packed bytes are kept little-endian whatever the message's order, so each element of a
  // big-endian one is reversed: 00 00 00 05 becomes 05 00 00 00.
  if (reader.big_endian && size > 1) {
    for (std::size_t at = 0; at < length; at += size) {
      std::reverse(array.packed.begin() + at, array.packed.begin() + at + size);
    }
  }
  // Must follow the reversal, because the word is put together from little-endian bytes.
  if (array.element_signature[0] == 'b') {
    for (std::size_t at = 0; at < length; at += 4) {
      std::uint32_t held = array.packed[at] | array.packed[at + 1] << 8 |
                           array.packed[at + 2] << 16 | std::uint32_t{array.packed[at + 3]} << 24;
      if (held > 1) return read_fail(fmt::format("boolean holds {}", held));
    }
  }
  reader.pos += length;
  return DbusValue(std::move(array));
}

Read read_array(ValueReader& reader, std::string_view signature, int depth) {
  auto length = take<std::uint32_t>(reader);
  if (!length.ok()) return Read::failure(length.error());
  // Refused before any element is read or copied.
  if (length.value() > kMaxArrayBytes) return read_fail("array longer than 64 MiB");
  std::string_view element = signature.substr(1);
  if (element.empty()) return read_fail(fmt::format("cannot read type {}", signature));
  // The padding is there even when the array is empty, and the length does not count it. The end
  // must therefore be worked out after this step: an a{sv} whose length word fills bytes 0 to 3
  // has its content from byte 8.
  if (!align(reader, alignment_of_code(element[0]))) {
    return read_fail("message truncated in padding");
  }
  std::uint64_t end = std::uint64_t{reader.pos} + length.value();
  // read_packed relies on this check when it copies `length` bytes in one go.
  if (end > reader.bytes.size()) return read_fail("array runs past the message");
  DbusArray array{std::string(element), {}, {}};
  if (std::size_t size = detail::packed_element_size(element); size != 0) {
    return read_packed(reader, std::move(array), size, length.value(), depth);
  }
  // The wire gives a length in bytes and no element count, so items are read until the position
  // reaches the end.
  while (reader.pos < end) {
    auto item = unmarshal_value(reader, element, depth + 1);
    if (!item.ok()) return item;
    // Items are read against the whole message, not against the array's end. With a length of 6,
    // the string "ab" takes 4 + 2 + 1 = 7 bytes and is caught here.
    if (reader.pos > end) return read_fail("array items overrun the array length");
    array.items.push_back(std::move(item).value());
  }
  return DbusValue(std::move(array));
}

Read read_struct(ValueReader& reader, std::string_view signature, int depth) {
  // A struct starts on an 8-byte boundary whatever its fields are, so even (y) is padded to 8.
  if (!align(reader, 8)) return read_fail("message truncated in padding");
  if (signature.size() < 2 || signature.back() != ')') {
    return read_fail(fmt::format("cannot read type {}", signature));
  }
  // Drops the parentheses: "(iay)" leaves "iay", which the loop splits into "i" and "ay".
  std::string_view inner = signature.substr(1, signature.size() - 2);
  DbusStruct fields;
  while (!inner.empty()) {
    auto split = split_first_type(inner);
    if (!split.ok()) return Read::failure(split.error());
    auto field = unmarshal_value(reader, split.value().first, depth + 1);
    if (!field.ok()) return field;
    fields.fields.push_back(std::move(field).value());
    inner = split.value().second;
  }
  return DbusValue(std::move(fields));
}

Read read_dict_entry(ValueReader& reader, std::string_view signature, int depth) {
  if (!align(reader, 8)) return read_fail("message truncated in padding");
  if (signature.size() < 2 || signature.back() != '}') {
    return read_fail(fmt::format("cannot read type {}", signature));
  }
  // What remains after the key's type is the value's type: "{sa{sv}}" splits into "s" and "a{sv}".
  auto split = split_first_type(signature.substr(1, signature.size() - 2));
  if (!split.ok()) return Read::failure(split.error());
  auto key = unmarshal_value(reader, split.value().first, depth + 1);
  if (!key.ok()) return key;
  auto value = unmarshal_value(reader, split.value().second, depth + 1);
  if (!value.ok()) return value;
  return DbusValue(DbusDictEntry{Boxed<DbusValue>(std::move(key).value()),
                                 Boxed<DbusValue>(std::move(value).value())});
}

Read read_variant(ValueReader& reader, int depth) {
  auto signature = take_signature(reader);
  if (!signature.ok()) return Read::failure(signature.error());
  if (signature.value().empty()) return read_fail("empty signature");
  // The message itself supplies this signature, so it must be shown to name exactly one type: "i"
  // passes, while "ii" leaves a second "i" and is refused.
  auto split = split_first_type(signature.value());
  if (!split.ok()) return Read::failure(split.error());
  if (!split.value().second.empty()) {
    return read_fail("variant signature is not a single complete type");
  }
  // The local signature string must last through this call, as the helpers take views of it. The
  // result keeps none, since read_array copies its element signature.
  auto inner = unmarshal_value(reader, signature.value(), depth + 1);
  if (!inner.ok()) return inner;
  return DbusValue(DbusVariant{Boxed<DbusValue>(std::move(inner).value())});
}

}  // namespace

void ValueWriter::pad_to(std::size_t alignment) {
  while (bytes.size() % alignment != 0) bytes.push_back(0);
}

Done marshal_value(ValueWriter& writer, const DbusValue& value, int depth) {
  if (depth > kMaxDepth) return fail("value nests too deeply");
  switch (value.kind()) {
    case DbusKind::Byte:
      writer.bytes.push_back(std::get<std::uint8_t>(value.data));
      return qor::Unit{};
    case DbusKind::Boolean:
      // A boolean takes four bytes on the wire, aligned like a 32-bit number.
      put(writer, std::uint32_t{std::get<bool>(value.data) ? 1u : 0u});
      return qor::Unit{};
    case DbusKind::Int16:
      // The unsigned type of the same width keeps the bits and gives put a plain value to shift:
      // -2 is written as FE FF.
      put(writer, static_cast<std::uint16_t>(std::get<std::int16_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt16:
      put(writer, std::get<std::uint16_t>(value.data));
      return qor::Unit{};
    case DbusKind::Int32:
      put(writer, static_cast<std::uint32_t>(std::get<std::int32_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt32:
      put(writer, std::get<std::uint32_t>(value.data));
      return qor::Unit{};
    case DbusKind::Int64:
      put(writer, static_cast<std::uint64_t>(std::get<std::int64_t>(value.data)));
      return qor::Unit{};
    case DbusKind::UInt64:
      put(writer, std::get<std::uint64_t>(value.data));
      return qor::Unit{};
    case DbusKind::Double:
      put(writer, std::bit_cast<std::uint64_t>(std::get<double>(value.data)));
      return qor::Unit{};
    case DbusKind::String:
      return put_string(writer, std::get<std::string>(value.data));
    case DbusKind::ObjectPath: {
      const std::string& path = std::get<ObjectPath>(value.data).text;
      // Checked in both directions: unmarshal_value applies the same test to a path that it reads.
      if (!is_valid_object_path(path)) return fail(fmt::format("invalid object path {}", path));
      return put_string(writer, path);
    }
    case DbusKind::Signature:
      return put_signature(writer, std::get<Signature>(value.data).text);
    case DbusKind::Array: {
      const auto& array = std::get<DbusArray>(value.data);
      const std::string& element = array.element_signature;
      auto length = parse_signature(element, 0);
      if (!length.ok()) return Done::failure(length.error());
      // The parse has to reach the end of the text. For "ii" it stops after the first type, and
      // the array is refused.
      if (length.value() != element.size()) {
        return fail(
            fmt::format("array element signature {} is not a single complete type", element));
      }
      // Holds the place of the length, which is known only after the elements are written. Its
      // position is kept as an index, because appending may move the buffer.
      put(writer, std::uint32_t{0});
      std::size_t length_at = writer.bytes.size() - 4;
      // Done for an empty array too, as read_array expects. `start` is taken after it, so the
      // stored length leaves the padding out.
      writer.pad_to(alignment_of_code(element[0]));
      std::size_t start = writer.bytes.size();
      if (array.is_packed()) {
        auto packed = put_packed(writer, array, depth);
        if (!packed.ok()) return packed;
      }
      for (const DbusValue& item : array.items) {
        // The element type is written once for the whole array, so a differing item would be read
        // back as the wrong type.
        if (!value_matches_signature(item, element)) {
          return fail(fmt::format("array item {} does not match element signature {}",
                                  value_signature(item), element));
        }
        auto written = marshal_value(writer, item, depth + 1);
        if (!written.ok()) return written;
        // Ends an oversized array early; the test after the loop reports the failure.
        if (writer.bytes.size() - start > kMaxArrayBytes) break;
      }
      std::size_t content = writer.bytes.size() - start;
      if (content > kMaxArrayBytes) return fail("array longer than 64 MiB");
      // Fills in the length in little-endian order: 300 bytes of content give 2C 01 00 00.
      for (std::size_t i = 0; i < 4; ++i) {
        writer.bytes[length_at + i] = static_cast<std::uint8_t>(content >> (8 * i));
      }
      return qor::Unit{};
    }
    case DbusKind::Struct: {
      const auto& fields = std::get<DbusStruct>(value.data).fields;
      // D-Bus has no empty struct type, so there would be no signature for it.
      if (fields.empty()) return fail("a struct needs at least one field");
      writer.pad_to(8);
      for (const DbusValue& field : fields) {
        auto written = marshal_value(writer, field, depth + 1);
        if (!written.ok()) return written;
      }
      return qor::Unit{};
    }
    case DbusKind::DictEntry: {
      const auto& entry = std::get<DbusDictEntry>(value.data);
      // D-Bus allows only basic types as dictionary keys, never containers or variants.
      if (!entry.key->is_basic()) return fail("dict entry key must be a basic type");
      writer.pad_to(8);
      auto key = marshal_value(writer, *entry.key, depth + 1);
      if (!key.ok()) return key;
      return marshal_value(writer, *entry.value, depth + 1);
    }
    case DbusKind::Variant: {
      const DbusValue& inner = *std::get<DbusVariant>(value.data).value;
      // The signature is derived from the value itself, so the two cannot disagree. put_signature
      // also checks it before the content is written.
      auto written = put_signature(writer, value_signature(inner));
      if (!written.ok()) return written;
      return marshal_value(writer, inner, depth + 1);
    }
  }
  return qor::Unit{};
}

// Expects one complete type. The first character picks the reader: basic types ignore whatever
// follows it, while arrays, structs and dict entries take the entire text as their own.
Read unmarshal_value(ValueReader& reader, std::string_view signature, int depth) {
  if (depth > kMaxDepth) return read_fail("value nests too deeply");
  if (signature.empty()) return read_fail("cannot read type ");
  switch (signature[0]) {
    case 'y': {
      // A byte has no alignment, so this checks the bounds directly and does without `take`.
      if (reader.pos >= reader.bytes.size()) return Read::failure(truncated());
      return DbusValue(reader.bytes[reader.pos++]);
    }
    case 'b': {
      auto raw = take<std::uint32_t>(reader);
      if (!raw.ok()) return Read::failure(raw.error());
      if (raw.value() > 1) return read_fail(fmt::format("boolean holds {}", raw.value()));
      return DbusValue(raw.value() == 1);
    }
    case 'n':
      return read_signed<std::int16_t, std::uint16_t>(reader);
    case 'q':
      return read_number<std::uint16_t>(reader);
    case 'i':
      return read_signed<std::int32_t, std::uint32_t>(reader);
    case 'u':
      return read_number<std::uint32_t>(reader);
    case 'x':
      return read_signed<std::int64_t, std::uint64_t>(reader);
    case 't':
      return read_number<std::uint64_t>(reader);
    case 'd': {
      auto raw = take<std::uint64_t>(reader);
      if (!raw.ok()) return Read::failure(raw.error());
      // Goes through the 64-bit integer so that `take` settles the byte order; the bits are then
      // reinterpreted, not converted as a number.
      return DbusValue(std::bit_cast<double>(raw.value()));
    }
    case 's': {
      auto text = take_string(reader);
      if (!text.ok()) return Read::failure(text.error());
      return DbusValue(std::move(text).value());
    }
    case 'o': {
      auto text = take_string(reader);
      if (!text.ok()) return Read::failure(text.error());
      if (!is_valid_object_path(text.value())) {
        return read_fail(fmt::format("invalid object path {}", text.value()));
      }
      return DbusValue(ObjectPath{std::move(text).value()});
    }
    case 'g': {
      auto text = take_signature(reader);
      if (!text.ok()) return Read::failure(text.error());
      return DbusValue(Signature{std::move(text).value()});
    }
    case 'a':
      return read_array(reader, signature, depth);
    case '(':
      return read_struct(reader, signature, depth);
    case '{':
      return read_dict_entry(reader, signature, depth);
    case 'v':
      return read_variant(reader, depth);
    default:
      // Catches unknown codes as well as a closing bracket that stands where a type should begin.
      return read_fail(fmt::format("cannot read type {}", signature));
  }
}

}  // namespace qor_platform_linux
