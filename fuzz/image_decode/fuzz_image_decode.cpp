// Image bytes from the application or a file: refused or decoded within the size caps, then
// encoded back to PNG. No crash, no leak, a decoded image never exceeds the caps, and only bytes
// the caps let through decode.
// The image libraries run here, in this process, within what a fuzzer affords (raster images of
// at most 256 x 256 pixels, SVG drawings sized to their cost: svg_fuzzing.hpp), so that an
// input takes milliseconds; the decoder process that bytes from outside go through has tests of
// its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <variant>

#include "../svg_fuzzing.hpp"
#include "images/image_codecs.hpp"

namespace {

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

void check_image(std::span<const std::uint8_t> bytes) {
  const std::optional<std::uint64_t> pixels = qor_fuzz::fuzz_drawing_pixels(bytes);
  if (!pixels) {
    (void)qor_toolkit_gtk::decode_refusal(bytes);
    return;
  }
  if (const auto image = qor_toolkit_gtk::decode_image_bytes(bytes, *pixels)) {
    // Only what the caps let through is decoded.
    if (qor_toolkit_gtk::decode_refusal(bytes)) std::abort();
    check_within_caps(*image);
  }
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return qor_fuzz::kSvgRendererLeaks; }

// The image libraries load their modules and caches on their first image, the first text loads
// the font configuration and a font, and the first leak check starts the symbolizer: done here,
// before the first input, whose time it would otherwise take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qor_fuzz::start_symbolizer();
  static constexpr std::uint8_t kWarmUp[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'><rect width='8' height='4'/>"
      "<text y='4'>Qq</text></svg>";
  check_image(std::span(kWarmUp, sizeof kWarmUp - 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_image(std::span(data, size));
  return 0;
}
