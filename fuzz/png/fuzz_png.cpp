// PNG decoding and raw inflate of arbitrary bytes: a result or an error text, and a decoded
// image always holds width * height RGBA pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "png/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto image = qor_script::decode_png(bytes);
  if (image.ok()) {
    const qor_script::DecodedImage& decoded = image.value();
    if (decoded.pixels.size() != decoded.width * decoded.height * 4) std::abort();
  } else if (image.error().empty()) {
    std::abort();
  }
  const auto raw = qor_script::inflate(bytes);
  if (!raw.ok() && raw.error().empty()) std::abort();
  return 0;
}
