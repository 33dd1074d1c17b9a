#pragma once
// One dragged or copied thing in all the forms it is offered in, each a MIME type with its bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor_core {

// The program's own transfer type: its payload carries every item with all its representations.
inline constexpr std::string_view kTransferMimeType = "application/vnd.qor.transfer";

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct TransferRepresentation {
  std::string mime_type;
  SharedBytes data;  // null reads as no bytes
};

// 1 to 32 representations of one thing, MIME types distinct.
using TransferItem = std::vector<TransferRepresentation>;

}  // namespace qor_core
