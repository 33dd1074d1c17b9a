// Packing and unpacking the elements of arrays of fixed-size basic types.

#include <bit>

#include "dbus/packed_array_impl.hpp"

namespace qor_platform_linux::detail {
namespace {

// Converts fixed-size basic values between DbusValue items and a run of little-endian bytes.
// Shifts do the byte order, so the result is the same on any host. Packing, element size and
// unpacking each switch on the same type letters, so a new type has to be added to all three.
template <class U>
void put_le(std::vector<std::uint8_t>& out, U value) {
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// Reads sizeof(U) bytes without a bounds check; the bytes 34 12 give 0x1234.
template <class U>
U get_le(const std::uint8_t* bytes) {
  U value = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) {
    // Each byte is widened to U before the shift, as shifting an int by 32 or more is undefined.
    value = static_cast<U>(value | (static_cast<U>(bytes[i]) << (8 * i)));
  }
  return value;
}

// Appends one item of type `code`; false when it is of another type.
bool pack_one(char code, const DbusValue& item, std::vector<std::uint8_t>& out) {
  switch (code) {
    case 'y':
      if (auto* v = item.get_if<std::uint8_t>()) return out.push_back(*v), true;
      return false;
    case 'b':
      // A boolean takes four bytes on the wire, holding 0 or 1.
      if (auto* v = item.get_if<bool>()) return put_le(out, std::uint32_t{*v ? 1u : 0u}), true;
      return false;
    case 'n':
      if (auto* v = item.get_if<std::int16_t>()) {
        // Going through the unsigned type of the same width keeps the bit pattern: -2 becomes FE
        // FF.
        return put_le(out, static_cast<std::uint16_t>(*v)), true;
      }
      return false;
    case 'q':
      if (auto* v = item.get_if<std::uint16_t>()) return put_le(out, *v), true;
      return false;
    case 'i':
      if (auto* v = item.get_if<std::int32_t>()) {
        return put_le(out, static_cast<std::uint32_t>(*v)), true;
      }
      return false;
    case 'u':
      if (auto* v = item.get_if<std::uint32_t>()) return put_le(out, *v), true;
      return false;
    case 'x':
      if (auto* v = item.get_if<std::int64_t>()) {
        return put_le(out, static_cast<std::uint64_t>(*v)), true;
      }
      return false;
    case 't':
      if (auto* v = item.get_if<std::uint64_t>()) return put_le(out, *v), true;
      return false;
    case 'd':
      if (auto* v = item.get_if<double>())
        return put_le(out, std::bit_cast<std::uint64_t>(*v)), true;
      return false;
    default:
      return false;
  }
}

}  // namespace

std::size_t packed_element_size(std::string_view element_signature) noexcept {
  // Longer signatures such as "ai" or "(ii)" are containers or sequences and are not packed.
  if (element_signature.size() != 1) return 0;
  switch (element_signature[0]) {
    case 'y':
      return 1;
    case 'n':
    case 'q':
      return 2;
    case 'b':
    case 'i':
    case 'u':
      return 4;
    case 'x':
    case 't':
    case 'd':
      return 8;
    default:
      return 0;
  }
}

bool pack_items(char code, const std::vector<DbusValue>& items, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + items.size() * packed_element_size(std::string_view(&code, 1)));
  for (const DbusValue& item : items) {
    // Items before the refused one stay appended to `out`, so on false the caller must not use it
    // as a complete array.
    if (!pack_one(code, item, out)) return false;
  }
  return true;
}

// `bytes` must hold at least packed_element_size(code) bytes.
DbusValue unpack_element(char code, const std::uint8_t* bytes) {
  switch (code) {
    case 'y':
      return DbusValue(bytes[0]);
    case 'b':
      // Any nonzero number reads as true, not just 1.
      return DbusValue(get_le<std::uint32_t>(bytes) != 0);
    case 'n':
      return DbusValue(static_cast<std::int16_t>(get_le<std::uint16_t>(bytes)));
    case 'q':
      return DbusValue(get_le<std::uint16_t>(bytes));
    case 'i':
      return DbusValue(static_cast<std::int32_t>(get_le<std::uint32_t>(bytes)));
    case 'u':
      return DbusValue(get_le<std::uint32_t>(bytes));
    case 'x':
      return DbusValue(static_cast<std::int64_t>(get_le<std::uint64_t>(bytes)));
    case 't':
      return DbusValue(get_le<std::uint64_t>(bytes));
    // Stands for 'd' but takes every other letter too and reads eight bytes, so `code` must be one
    // that packed_element_size gives a size for.
    default:
      return DbusValue(std::bit_cast<double>(get_le<std::uint64_t>(bytes)));
  }
}

}  // namespace qor_platform_linux::detail
