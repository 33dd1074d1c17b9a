// Arbitrary bytes as an element id, decoded against a small catalog.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qor_script_protocol/element_key.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qor_script_protocol::ElementIdCatalog catalog{
      1, {{"item_list", false}, {"qor::search", false}, {"row", true}, {"a::b", true}}};
  const std::string_view id(reinterpret_cast<const char*>(data), size);
  (void)qor_script_protocol::decode_element_key(catalog, id);
  return 0;
}
