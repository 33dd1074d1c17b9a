// The element ids of menu items, taken into the tree's set so that automation finds the items.
#include <string_view>
#include <variant>
#include <vector>

#include "tree/menu_item_ids.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {

void add_element_id(TreeData& data, std::string_view id) {
  const std::size_t start = id.find_first_not_of(':');
  data.element_ids.emplace(start == std::string_view::npos ? std::string_view() : id.substr(start));
}

// The ids of the items, submenus entered to any depth; a submenu entry adds nothing. The ids go
// into a set, so the visiting order does not show.
void collect_item_ids(TreeData& data, const std::vector<MenuItem>& items) {
  std::vector<const std::vector<MenuItem>*> lists{&items};
  while (!lists.empty()) {
    const std::vector<MenuItem>* list = lists.back();
    lists.pop_back();
    for (const MenuItem& item : *list) {
      if (const auto* action = std::get_if<menu::Action>(&item.entry)) {
        if (action->element_id) add_element_id(data, *action->element_id);
      } else if (const auto* submenu = std::get_if<menu::Submenu>(&item.entry)) {
        lists.push_back(&submenu->entries);
      }
    }
  }
}

}  // namespace qor_core
