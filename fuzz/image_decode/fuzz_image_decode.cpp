// Image bytes from the application or a file: decoded within the size caps, then encoded back
// to PNG, in this process and by a decoder process. No crash, no leak, a decoded image never
// exceeds the caps, and the decoder answers the same image or says why it did not decode.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "images/image_codecs.hpp"
#include "images/image_decoder.hpp"

namespace {

void check_within_caps(const qor_toolkit_gtk::DecodedImage& image) {
  if (image.info.width > qor_toolkit_gtk::kMaxImageSide ||
      image.info.height > qor_toolkit_gtk::kMaxImageSide) {
    std::abort();
  }
  qor_core::ImageEncodeRequest request;
  request.format = qor_core::ImageFormat::Png;
  const auto encoded = qor_toolkit_gtk::encode_decoded_image(image, request);
  if (!std::holds_alternative<qor_core::Bytes>(encoded)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto image = qor_toolkit_gtk::decode_image_bytes(bytes);
  if (image) check_within_caps(*image);
  const qor::Expected<qor_toolkit_gtk::DecodedImage> decoded =
      qor_toolkit_gtk::decode_untrusted_image(bytes);
  if (!decoded.ok()) {
    if (!decoded.error().starts_with(qor_toolkit_gtk::kImageNotDecoded)) std::abort();
    return 0;
  }
  check_within_caps(decoded.value());
  // What decodes there decodes here: the same library reads the same bytes.
  if (!image || image->info.width != decoded.value().info.width ||
      image->info.height != decoded.value().info.height) {
    std::abort();
  }
  return 0;
}
