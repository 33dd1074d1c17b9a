// The stored list of items, read and written through the item description.
#include "model/item.hpp"

namespace qorapp::model {

qor::Expected<std::vector<Item>, std::string> parse_items_json(std::string_view text) {
  return qor_model::read_records_json<Item>(text);
}

std::string items_json(const std::vector<Item>& items) { return qor_model::records_json(items); }

}  // namespace qorapp::model
