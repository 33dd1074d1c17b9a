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
#include "images/svg_cost.hpp"

namespace {

// 256 x 256: enough for every path of the loaders, small enough to draw and encode at once.
constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 16;

// The SVG library's filters cost what the pixel limit does not bound (a chain of blurs takes
// seconds at any size): a document with more layers than this is read for its cost, not drawn.
constexpr std::uint32_t kFuzzLayers = 2;

bool drawn_by_fuzzer(std::span<const std::uint8_t> bytes) {
  if (!qor_toolkit_gtk::is_svg_markup(bytes)) return true;
  const qor::Expected<qor_toolkit_gtk::SvgCost> cost = qor_toolkit_gtk::svg_cost(bytes);
  return cost.ok() && cost.value().layers <= kFuzzLayers;
}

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

// The image libraries load their modules and caches on their first image: done here, before the
// first input, whose time it would otherwise take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static constexpr std::uint8_t kSquare[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/>"
      "</svg>";
  (void)qor_toolkit_gtk::decode_image_bytes(std::span(kSquare, sizeof kSquare - 1), kFuzzPixels);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (!drawn_by_fuzzer(bytes)) {
    (void)qor_toolkit_gtk::decode_refusal(bytes);
    return 0;
  }
  const auto image = qor_toolkit_gtk::decode_image_bytes(bytes, kFuzzPixels);
  if (image) {
    // Only what the caps let through is decoded.
    if (qor_toolkit_gtk::decode_refusal(bytes)) std::abort();
    check_within_caps(*image);
  }
  return 0;
}
