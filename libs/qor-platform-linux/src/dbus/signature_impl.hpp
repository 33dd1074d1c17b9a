#pragma once

// Small facts about type codes shared by the encoder and the decoder.

#include <cstddef>

namespace qor_platform_linux {

// One of the twelve basic codes "ybnqiuxtdsog".
bool is_basic_code(char c) noexcept;
// Alignment on the wire of a value whose signature starts with `c`.
std::size_t alignment_of_code(char c) noexcept;

}  // namespace qor_platform_linux
