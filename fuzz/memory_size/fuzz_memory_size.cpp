// Arbitrary bytes as a memory-size text; a size that parses must parse again from its digits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "qor_script_protocol/memory_size.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto bytes = qor_script_protocol::parse_memory_size(text);
  if (bytes && qor_script_protocol::parse_memory_size(std::to_string(*bytes)) != bytes) {
    std::abort();
  }
  return 0;
}
