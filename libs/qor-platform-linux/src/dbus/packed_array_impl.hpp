#pragma once

// Arrays of fixed-size basic types kept as their wire bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux::detail {

// The wire size of one element when `element_signature` is a fixed-size basic type, else 0.
std::size_t packed_element_size(std::string_view element_signature) noexcept;

// Appends the little-endian wire bytes of each item; false when an item is not of type `code`.
bool pack_items(char code, const std::vector<DbusValue>& items, std::vector<std::uint8_t>& out);

// The value of one packed element of type `code` at `bytes`.
DbusValue unpack_element(char code, const std::uint8_t* bytes);

}  // namespace qor_platform_linux::detail
