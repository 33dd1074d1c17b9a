#pragma once

// Appending wire items to a ValueWriter: shared by the value encoder and the message encoder.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux::detail {

// Zero bytes up to a multiple of `alignment`, then room for `size` bytes; where they start.
inline std::size_t grow(ValueWriter& writer, std::size_t alignment, std::size_t size) {
  std::size_t at = (writer.bytes.size() + alignment - 1) & ~(alignment - 1);
  writer.bytes.resize(at + size);
  return at;
}

// An aligned little-endian number.
template <class U>
void put_number(ValueWriter& writer, U value) {
  std::size_t at = grow(writer, sizeof(U), sizeof(U));  // may move the bytes
  std::uint8_t* out = writer.bytes.data() + at;
  for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What keeps `text` from being a String on the wire: a NUL byte, its length, or bad UTF-8.
std::optional<std::string_view> string_error(std::string_view text) noexcept;

// A String or ObjectPath whose text has been checked: length word, bytes, NUL.
inline void put_checked_string(ValueWriter& writer, std::string_view text) {
  std::size_t at = grow(writer, 4, 4 + text.size() + 1);
  std::uint8_t* out = writer.bytes.data() + at;
  auto length = static_cast<std::uint32_t>(text.size());
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (8 * i));
  if (!text.empty()) std::memcpy(out + 4, text.data(), text.size());
  out[4 + text.size()] = 0;
}

// A Signature whose text has been checked: length byte, bytes, NUL.
inline void put_checked_signature(ValueWriter& writer, std::string_view signature) {
  std::size_t at = grow(writer, 1, 1 + signature.size() + 1);
  std::uint8_t* out = writer.bytes.data() + at;
  out[0] = static_cast<std::uint8_t>(signature.size());
  if (!signature.empty()) std::memcpy(out + 1, signature.data(), signature.size());
  out[1 + signature.size()] = 0;
}

}  // namespace qor_platform_linux::detail
