#pragma once

// The byte form of dragged items under the program's own MIME type, so that a drop target of
// the same program receives every item with all its representations.
//
//   "QORDND" 00 01, u32 item count (1..256), then per item: u32 representation count (1..32)
//   and per representation: u32 MIME length (<= 255), u32 data length, MIME bytes, data.
//   Integers are little-endian; a whole payload is at most 64 MiB.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/transfer_item.hpp"

namespace qor_toolkit_gtk {

using qor_core::kTransferMimeType;
using qor_core::SharedBytes;
using qor_core::TransferItem;
using qor_core::TransferRepresentation;
inline constexpr std::size_t kMaxTransferPayload = 64u * 1024u * 1024u;

// Exactly one "/" with bytes on both sides, at most 255 bytes, and otherwise only ASCII
// letters, digits and ! # $ & + - . ^ _ (so no parameters, blanks or wildcards).
bool is_valid_mime_type(std::string_view text) noexcept;

// None when the items break a limit or a rule of the format; the items are not changed.
std::optional<std::vector<std::uint8_t>> encode_transfer_payload(
    const std::vector<TransferItem>& items);

// None for any malformed, oversized or inconsistent payload; the items own copies of the bytes.
std::optional<std::vector<TransferItem>> decode_transfer_payload(
    std::span<const std::uint8_t> payload);

}  // namespace qor_toolkit_gtk
