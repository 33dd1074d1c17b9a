// Arbitrary bytes as an element id, decoded against a small catalog; and the same bytes as a
// key value, written by the core's encoder and read back by the decoder: valid UTF-8 comes back
// unchanged, anything else is refused as not UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qor/element_key_text.hpp"
#include "qor/utf8.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_script_protocol/element_key.hpp"

namespace {

constexpr qor_core::ElementIdDecl kRow{"row", "p", "v", {}, 0, true};
constexpr qor_core::ElementIdDecl kColons{"a::b", "p", "v", {}, 0, true};

void round_trip(const qor_script_protocol::ElementIdCatalog& catalog,
                const qor_core::ElementIdDecl& decl, std::string_view value) {
  const qor_core::ElementId id = qor_core::encode_element_key(decl, value);
  const auto decoded = qor_script_protocol::decode_element_key(catalog, id.text);
  if (!qor::utf8_valid(value)) {
    if (decoded || decoded.error() != "element key is not UTF-8") std::abort();
    return;
  }
  if (!decoded || decoded.value()->family != decl.id) std::abort();
  const auto key =
      qor::decode_element_key_text(std::string_view(id.text).substr(decl.id.size() + 1));
  if (!key || key.value() != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qor_script_protocol::ElementIdCatalog catalog{
      1, {{"item_list", false}, {"qor::search", false}, {"row", true}, {"a::b", true}}};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)qor_script_protocol::decode_element_key(catalog, bytes);
  round_trip(catalog, kRow, bytes);
  round_trip(catalog, kColons, bytes);
  return 0;
}
