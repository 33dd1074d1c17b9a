#pragma once

// SipHash-1-3 and FNV-1a, row keys and per-thread random draws.

#include <cstdint>
#include <string_view>

namespace qor {

// SipHash-1-3 of `bytes` under the key (k0, k1).
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) noexcept;

// Stable row keys: SipHash-1-3 with zero keys over the text's bytes followed by one 0xFF byte,
// or over the number's 8 little-endian bytes.
std::uint64_t row_key(std::string_view text) noexcept;
std::uint64_t row_key(std::uint64_t number) noexcept;

// A random 64-bit value: SipHash-1-3 of the empty message under this thread's key pair (drawn
// once from the system), after which the first key is advanced by one.
std::uint64_t random_u64();

// FNV-1a, 64-bit, standard offset basis and prime.
std::uint64_t fnv1a64(std::string_view bytes) noexcept;

}  // namespace qor
