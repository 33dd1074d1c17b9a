// Image format sniffing and header reading of arbitrary bytes: one of the known codes, a declared
// size or none, a refusal or none, never a read past the end. (Decoding is fuzzed by
// fuzz_image_decode.)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "images/image_codecs.hpp"
#include "vector/name_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const auto copy = std::make_unique<std::uint8_t[]>(size);
  std::copy(data, data + size, copy.get());
  const std::span<const std::uint8_t> bytes(copy.get(), size);
  const auto format = qor_toolkit_gtk::sniff_image_format(bytes);
  const auto code = static_cast<int>(format);
  if (code > 6 && code != 255) std::abort();
  const auto declared = qor_toolkit_gtk::declared_image_size(bytes);
  const auto refusal = qor_toolkit_gtk::decode_refusal(bytes);
  if (refusal && refusal->empty()) std::abort();
  // Bytes let through declare a size within the caps (SVG markup declares none here).
  if (!refusal && declared && !qor_toolkit_gtk::within_image_caps(size, format, *declared)) {
    std::abort();
  }
  return 0;
}
