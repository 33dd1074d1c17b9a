// Image bytes from the application or a file: refused or decoded within the size caps, then
// encoded back to PNG. No crash, no leak, a decoded image never exceeds the caps. The image
// libraries run here, in this process, drawing at most kFuzzPixels, so that an input takes
// milliseconds; the decoder process that bytes from outside go through has tests of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "images/image_codecs.hpp"

namespace {

// 256 x 256: enough for every path of the loaders, small enough to draw and encode at once.
constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 16;

void check_within_caps(const qor_toolkit_gtk::DecodedImage& image) {
  if (image.info.width < 1 || image.info.height < 1 ||
      image.info.width > qor_toolkit_gtk::kMaxImageSide ||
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
  const auto image = qor_toolkit_gtk::decode_image_bytes(bytes, kFuzzPixels);
  if (image) {
    // Only what the caps let through is decoded.
    if (qor_toolkit_gtk::decode_refusal(bytes)) std::abort();
    check_within_caps(*image);
  }
  return 0;
}
