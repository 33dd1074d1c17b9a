#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "qor/expected.hpp"

namespace qor_script::detail {

// Inflate that stores at most `keep` bytes of output: the rest is decoded and checked exactly
// as if it were stored, but not kept. Decoding a PNG needs only the bytes its header asks for.
qor::Expected<std::vector<std::uint8_t>> inflate_at_most(std::span<const std::uint8_t> data,
                                                         std::uint64_t keep);

}  // namespace qor_script::detail
