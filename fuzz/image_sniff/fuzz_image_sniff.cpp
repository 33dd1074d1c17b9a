// Image format sniffing of arbitrary bytes: one of the known codes, never a read past the end.
// The same bytes sent to a decoder process come back as an image of the sniffed format or
// with a refusal, never as anything else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "images/image_decoder.hpp"
#include "vector/name_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const auto copy = std::make_unique<std::uint8_t[]>(size);
  std::copy(data, data + size, copy.get());
  const std::span<const std::uint8_t> bytes(copy.get(), size);
  const auto format = qor_toolkit_gtk::sniff_image_format(bytes);
  const auto code = static_cast<int>(format);
  if (code > 6 && code != 255) std::abort();
  const qor::Expected<qor_toolkit_gtk::DecodedImage> decoded =
      qor_toolkit_gtk::decode_untrusted_image(bytes);
  if (!decoded.ok()) {
    if (!decoded.error().starts_with(qor_toolkit_gtk::kImageNotDecoded)) std::abort();
    return 0;
  }
  if (static_cast<int>(decoded.value().info.format) != code) std::abort();
  return 0;
}
