// Image format sniffing of arbitrary bytes: one of the known codes, never a read past the end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "vector/name_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that any read past the end is caught.
  const auto copy = std::make_unique<std::uint8_t[]>(size);
  std::copy(data, data + size, copy.get());
  const auto format = qor_toolkit_gtk::sniff_image_format(std::span(copy.get(), size));
  const auto code = static_cast<int>(format);
  if (code > 6 && code != 255) std::abort();
  return 0;
}
