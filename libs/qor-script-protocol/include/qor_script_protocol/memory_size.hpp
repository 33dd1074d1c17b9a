#pragma once
// Byte counts written as texts: "500MB", "1G", "512MiB", "1.5KiB".

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor_script_protocol {

// The refusal of a memory-size text that does not parse.
inline constexpr std::string_view kMemorySizeError =
    "memory size must be a non-negative whole byte count within u64, e.g. 500MB, 1G, or 512MiB";

// Digits with an optional fraction, then an optional unit (b, k/kb, m/mb, g/gb, t/tb in powers of
// 1000; kib, mib, gib, tib in powers of 1024; any ASCII case), white space around both. The
// count must be whole and below 2^64. Nothing for any other text.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

}  // namespace qor_script_protocol
