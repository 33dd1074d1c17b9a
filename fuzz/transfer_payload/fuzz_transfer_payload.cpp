// Transfer payload decoding: whatever decodes encodes back to exactly the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qor_toolkit_gtk/transfer_payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  const auto items = qor_toolkit_gtk::decode_transfer_payload(payload);
  if (!items) return 0;
  const auto again = qor_toolkit_gtk::encode_transfer_payload(*items);
  if (!again || !std::equal(again->begin(), again->end(), payload.begin(), payload.end())) {
    std::abort();
  }
  return 0;
}
