// Image bytes from the application or a file: decoded within the size caps, then encoded back
// to PNG. No crash, no leak, and a decoded image never exceeds the caps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "images/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto image = qor_toolkit_gtk::decode_image_bytes(std::span(data, size));
  if (!image) return 0;
  if (image->info.width > qor_toolkit_gtk::kMaxImageSide ||
      image->info.height > qor_toolkit_gtk::kMaxImageSide) {
    std::abort();
  }
  qor_core::ImageEncodeRequest request;
  request.format = qor_core::ImageFormat::Png;
  const auto encoded = qor_toolkit_gtk::encode_decoded_image(*image, request);
  if (!std::holds_alternative<qor_core::Bytes>(encoded)) std::abort();
  return 0;
}
