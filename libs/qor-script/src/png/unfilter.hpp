#pragma once

// Undoing the PNG row filters (none, sub, up, average, Paeth) in place.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qor_script::detail {

// `data` holds `height` filtered rows, each a filter-type byte followed by `row` bytes of pixels
// of `pixel_bytes` bytes. Unfilters them in order and packs them, so that row y ends at
// data + y * row with no filter bytes left. Stops at the first row whose filter type is above 4
// and returns that type.
std::optional<std::uint8_t> unfilter_rows(std::uint8_t* data, std::size_t row, std::size_t height,
                                          std::size_t pixel_bytes);

}  // namespace qor_script::detail
