#pragma once

// Taking wire items from a ValueReader: shared by the value decoder and the message parser.

#include <cstdint>
#include <string_view>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux::detail {

// Moves to the next multiple of `alignment`; false when that lies past the end. Padding bytes
// are not examined.
inline bool align(ValueReader& reader, std::size_t alignment) {
  std::size_t pos = (reader.pos + alignment - 1) & ~(alignment - 1);
  if (pos > reader.bytes.size()) return false;
  reader.pos = pos;
  return true;
}

// An aligned number in the message's byte order.
template <class U>
DbusResult<U> take(ValueReader& reader) {
  if (!align(reader, sizeof(U))) {
    return DbusResult<U>::failure(DbusError::protocol("message truncated in padding"));
  }
  if (reader.bytes.size() - reader.pos < sizeof(U)) {
    return DbusResult<U>::failure(DbusError::protocol("message truncated"));
  }
  U value = 0;
  const std::uint8_t* at = reader.bytes.data() + reader.pos;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    std::size_t shift = reader.big_endian ? 8 * (sizeof(U) - 1 - i) : 8 * i;
    value = static_cast<U>(value | (static_cast<U>(at[i]) << shift));
  }
  reader.pos += sizeof(U);
  return value;
}

// The text of a String (NUL-terminated, no NUL inside, UTF-8), viewed where it stands.
DbusResult<std::string_view> take_text(ValueReader& reader);
// The text of a Signature (NUL-terminated, ASCII, a valid signature).
DbusResult<std::string_view> take_signature_text(ValueReader& reader);
// The signature of a Variant: a Signature holding exactly one complete type.
DbusResult<std::string_view> take_variant_signature(ValueReader& reader);

}  // namespace qor_platform_linux::detail
