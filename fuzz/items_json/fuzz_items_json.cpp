// Stored item lists from arbitrary bytes: reading never crashes, and every accepted text writes
// back as JSON that reads again as the same items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/item.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto items = qorapp::model::parse_items_json(text);
  if (!items.ok()) {
    if (items.error().empty()) std::abort();
    return 0;
  }
  auto again = qorapp::model::parse_items_json(qorapp::model::items_json(items.value()));
  if (!again.ok() || again.value() != items.value()) std::abort();
  return 0;
}
