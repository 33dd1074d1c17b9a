// Font family names from arbitrary bytes: no crash, no read past the data, and a family that is
// never empty and always valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fonts/font_names.hpp"
#include "qor/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so ASan sees any read past the end.
  const std::vector<unsigned char> bytes(data, data + size);
  const auto names = qor_toolkit_gtk::read_font_names(std::span(bytes.data(), bytes.size()));
  if (names) {
    if (names->family.empty() || !qor::utf8_valid(names->family)) std::abort();
    if (names->postscript_name && !qor::utf8_valid(*names->postscript_name)) std::abort();
  }
  return 0;
}
