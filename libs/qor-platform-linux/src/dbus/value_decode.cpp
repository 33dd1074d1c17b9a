// Reading one value back from the bytes of a message, in either byte order.

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "dbus/packed_array_impl.hpp"
#include "dbus/signature_impl.hpp"
#include "dbus/value_reader_impl.hpp"
#include "qor/utf8.hpp"
#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {
namespace {

using Read = DbusResult<DbusValue>;

Read read_fail(std::string text) { return Read::failure(DbusError::protocol(std::move(text))); }

// ---- Reading --------------------------------------------------------------------------------

DbusError truncated() { return DbusError::protocol("message truncated"); }

// True when every byte is ASCII other than NUL: such text needs no further check.
bool is_plain_ascii(std::string_view text) noexcept {
  // The loop runs over the whole text with no early exit and gathers two facts, so one test at the
  // end decides. For "é", stored as C3 A9, the OR keeps the 0x80 bit and the answer is false.
  // Empty text counts as plain.
  unsigned char any_high = 0;
  bool any_zero = false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    any_high |= byte;
    any_zero |= byte == 0;
  }
  return (any_high & 0x80) == 0 && !any_zero;
}

// The view points into the message bytes and copies nothing, so it must not outlive them. No
// bounds are checked here; callers compare position and length with the message size first.
std::string_view text_at(const ValueReader& reader, std::size_t pos, std::size_t length) {
  return {reinterpret_cast<const char*>(reader.bytes.data()) + pos, length};
}

using detail::align;
using detail::take;

template <class U>
Read read_number(ValueReader& reader) {
  auto value = take<U>(reader);
  if (!value.ok()) return Read::failure(value.error());
  return DbusValue(value.value());
}

// The bits are taken as the unsigned type of the same width, then cast. For a 16-bit value, FFFE
// becomes -2.
template <class S, class U>
Read read_signed(ValueReader& reader) {
  auto value = take<U>(reader);
  if (!value.ok()) return Read::failure(value.error());
  return DbusValue(static_cast<S>(value.value()));
}

// The elements of a fixed-size basic type, kept as their little-endian bytes.
Read read_packed(ValueReader& reader, DbusArray array, std::size_t size, std::size_t length,
                 int depth) {
  // Elements count as one level below the array, yet an empty array has none, so it still passes
  // at the depth limit. This matches the item loop in read_array, which checks no depth when it
  // never runs.
  if (length != 0 && depth + 1 > kMaxDepth) return read_fail("value nests too deeply");
  // With size 4 and length 6 the last element lacks 2 bytes. If fewer than 2 bytes follow the
  // array, the message is reported as truncated, otherwise the items as overrunning. The
  // subtraction cannot wrap, because read_array has already shown that the array ends inside the
  // message.
  if (length % size != 0) {
    // The last element would pass the end: no alignment gap fits inside such an array.
    return read_fail(size - length % size > reader.bytes.size() - reader.pos - length
                         ? "message truncated"
                         : "array items overrun the array length");
  }
  const std::uint8_t* from = reader.bytes.data() + reader.pos;
  array.packed.assign(from, from + length);
  // Each element is reversed in place, so a big-endian 00 00 00 05 is stored as 05 00 00 00.
  // Single bytes have no order to change.
  if (reader.big_endian && size > 1) {
    for (std::size_t at = 0; at < length; at += size) {
      std::reverse(array.packed.begin() + at, array.packed.begin() + at + size);
    }
  }
  // This runs after the swap, so the value can be put together low byte first whatever the order
  // of the message.
  if (array.element_signature[0] == 'b') {
    for (std::size_t at = 0; at < length; at += 4) {
      // The top byte is widened to unsigned before its shift by 24, which keeps the shift out of
      // signed int.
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
  if (length.value() > kMaxArrayBytes) return read_fail("array longer than 64 MiB");
  std::string_view element = signature.substr(1);
  if (element.empty()) return read_fail(fmt::format("cannot read type {}", signature));
  // The padding follows the length word, is not counted in the length, and is taken even for an
  // empty array. With 8-byte elements and the length word at offset 0, the elements start at 8,
  // not 4.
  if (!align(reader, alignment_of_code(element[0]))) {
    return read_fail("message truncated in padding");
  }
  // The sum is made in 64 bits, so a large length cannot wrap round and pass the test below.
  std::uint64_t end = std::uint64_t{reader.pos} + length.value();
  if (end > reader.bytes.size()) return read_fail("array runs past the message");
  DbusArray array{std::string(element), {}, {}};
  if (std::size_t size = detail::packed_element_size(element); size != 0) {
    return read_packed(reader, std::move(array), size, length.value(), depth);
  }
  // A guess at the count from the array's own bytes, so that most arrays grow once.
  std::size_t guess = length.value() / (alignment_of_code(element[0]) == 8 ? 24 : 8);
  // The cap keeps a huge declared length from reserving memory before any item is read. A length
  // of 80 guesses 3 items at alignment 8 and 10 otherwise; the vector still grows past a low
  // guess.
  array.items.reserve(std::min<std::size_t>(guess, 4096));
  while (reader.pos < end) {
    auto item = unmarshal_value(reader, element, depth + 1);
    if (!item.ok()) return item;
    // An item is bounded by the message, not by the array, so it can step over the end. The loop
    // condition alone would accept that and leave the reader inside whatever follows.
    if (reader.pos > end) return read_fail("array items overrun the array length");
    array.items.push_back(std::move(item).value());
  }
  return DbusValue(std::move(array));
}

// The signature comes with both brackets. The start is aligned to 8 whatever the fields are, and
// the fields then follow in order, each read from where the last one stopped.
Read read_struct(ValueReader& reader, std::string_view signature, int depth) {
  if (!align(reader, 8)) return read_fail("message truncated in padding");
  if (signature.size() < 2 || signature.back() != ')') {
    return read_fail(fmt::format("cannot read type {}", signature));
  }
  std::string_view inner = signature.substr(1, signature.size() - 2);
  DbusStruct fields;
  while (!inner.empty()) {
    // One complete type comes off the front per round: "iu" gives "i" to read and leaves "u".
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
  std::string_view inner = signature.substr(1, signature.size() - 2);
  std::pair<std::string_view, std::string_view> types;
  // This shortcut spares the call to split_first_type: the inner text "sv" becomes key "s" and
  // value "v".
  if (!inner.empty() && is_basic_code(inner[0])) {
    types = {inner.substr(0, 1), inner.substr(1)};  // a basic key is one code long
  } else {
    auto split = split_first_type(inner);
    if (!split.ok()) return Read::failure(split.error());
    types = split.value();
  }
  auto key = unmarshal_value(reader, types.first, depth + 1);
  if (!key.ok()) return key;
  auto value = unmarshal_value(reader, types.second, depth + 1);
  if (!value.ok()) return value;
  return DbusValue(DbusDictEntry{Boxed<DbusValue>(std::move(key).value()),
                                 Boxed<DbusValue>(std::move(value).value())});
}

// The type of the inner value travels in the message, so the outer signature puts no bound on
// nesting. Passing depth + 1 is what stops a chain of variants within variants.
Read read_variant(ValueReader& reader, int depth) {
  auto signature = detail::take_variant_signature(reader);
  if (!signature.ok()) return Read::failure(signature.error());
  auto inner = unmarshal_value(reader, signature.value(), depth + 1);
  if (!inner.ok()) return inner;
  return DbusValue(DbusVariant{Boxed<DbusValue>(std::move(inner).value())});
}

}  // namespace

namespace detail {

// Returns a view into the message and moves the reader past the closing NUL. For "hi" the bytes
// are 02 00 00 00 68 69 00, so from offset 0 the reader ends at 7.
DbusResult<std::string_view> take_text(ValueReader& reader) {
  using R = DbusResult<std::string_view>;
  auto length = take<std::uint32_t>(reader);
  if (!length.ok()) return R::failure(length.error());
  std::uint64_t end = std::uint64_t{reader.pos} + length.value();
  // The extra byte is the NUL, which the length does not count but which must be present.
  if (end + 1 > reader.bytes.size()) return R::failure(truncated());
  std::string_view text = text_at(reader, reader.pos, length.value());
  if (reader.bytes[end] != 0) {
    return R::failure(DbusError::protocol("string is not NUL-terminated"));
  }
  if (!is_plain_ascii(text)) {
    // The plain test fails for two reasons, so they are told apart here. A NUL inside the text
    // gets the same error as a missing terminator.
    if (text.find('\0') != std::string_view::npos) {
      return R::failure(DbusError::protocol("string is not NUL-terminated"));
    }
    if (!qor::utf8_valid(text)) return R::failure(DbusError::protocol("string is not UTF-8"));
  }
  reader.pos = end + 1;
  return text;
}

// The length is a single byte, so no alignment is needed before it. The result is again a view
// into the message.
DbusResult<std::string_view> take_signature_text(ValueReader& reader) {
  using R = DbusResult<std::string_view>;
  if (reader.pos >= reader.bytes.size()) return R::failure(truncated());
  std::size_t length = reader.bytes[reader.pos];
  std::size_t start = reader.pos + 1;
  if (start + length + 1 > reader.bytes.size()) return R::failure(truncated());
  if (reader.bytes[start + length] != 0) {
    return R::failure(DbusError::protocol("signature is not NUL-terminated"));
  }
  std::string_view text = text_at(reader, start, length);
  // One basic or variant code is a whole signature; anything longer is checked.
  if (length != 1 || !(is_basic_code(text[0]) || text[0] == 'v')) {
    // Empty text comes here too, since the length test settles the condition before text[0] is
    // looked at.
    if (!qor::utf8_valid(text)) return R::failure(DbusError::protocol("signature is not ASCII"));
    auto checked = check_signature(text);
    if (!checked.ok()) return R::failure(checked.error());
  }
  reader.pos = start + length + 1;
  return text;
}

DbusResult<std::string_view> take_variant_signature(ValueReader& reader) {
  using R = DbusResult<std::string_view>;
  auto signature = take_signature_text(reader);
  if (!signature.ok()) return signature;
  if (signature.value().size() == 1) return signature;  // checked whole above
  if (signature.value().empty()) return R::failure(DbusError::protocol("empty signature"));
  // A signature value may list several types, but a variant holds exactly one. "ai" splits with
  // nothing left and passes; "ii" leaves "i" and is refused.
  auto split = split_first_type(signature.value());
  if (!split.ok()) return R::failure(split.error());
  if (!split.value().second.empty()) {
    return R::failure(DbusError::protocol("variant signature is not a single complete type"));
  }
  return signature;
}

}  // namespace detail

// Dispatches on the first code only, so callers pass one complete type: given "iu" it would read
// just the "i". Containers call back here with depth + 1. After a failure the reader may stand
// part way through the value.
Read unmarshal_value(ValueReader& reader, std::string_view signature, int depth) {
  if (depth > kMaxDepth) return read_fail("value nests too deeply");
  if (signature.empty()) return read_fail("cannot read type ");
  switch (signature[0]) {
    case 'y': {
      if (reader.pos >= reader.bytes.size()) return Read::failure(truncated());
      return DbusValue(reader.bytes[reader.pos++]);
    }
    case 'b': {
      // A boolean takes four bytes in the message, and only 0 and 1 are accepted.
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
      // Taking the bits as an integer lets the same byte-order handling serve doubles;
      // 3FF0000000000000 then becomes 1.0.
      auto raw = take<std::uint64_t>(reader);
      if (!raw.ok()) return Read::failure(raw.error());
      return DbusValue(std::bit_cast<double>(raw.value()));
    }
    case 's': {
      auto text = detail::take_text(reader);
      if (!text.ok()) return Read::failure(text.error());
      // The text is copied here, so the finished value does not depend on the message bytes.
      return DbusValue(std::string(text.value()));
    }
    case 'o': {
      auto text = detail::take_text(reader);
      if (!text.ok()) return Read::failure(text.error());
      if (!is_valid_object_path(text.value())) {
        return read_fail(fmt::format("invalid object path {}", text.value()));
      }
      return DbusValue(ObjectPath{std::string(text.value())});
    }
    case 'g': {
      auto text = detail::take_signature_text(reader);
      if (!text.ok()) return Read::failure(text.error());
      return DbusValue(Signature{std::string(text.value())});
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
      return read_fail(fmt::format("cannot read type {}", signature));
  }
}

}  // namespace qor_platform_linux
