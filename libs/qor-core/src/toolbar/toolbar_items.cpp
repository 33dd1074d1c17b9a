// Patching, inserting and removing toolbar items by id.
#include "qor_core/toolbar_items.hpp"

#include <algorithm>
#include <type_traits>

namespace qor_core {

// The view points into the patch, which has to outlive it.
std::string_view patch_item_id(const ItemPatch& patch) noexcept {
  return std::visit([](const auto& p) -> std::string_view { return p.id; }, patch);
}

// Answers whether the patch fits the item, not whether a value changed: setting a toggle to the
// state it already has gives true. On false the item is left as it was.
bool apply_item_patch(ItemSpec& item, const ItemPatch& patch) {
  auto* search = std::get_if<item::Search>(&item.kind);
  return std::visit(
      [&](const auto& p) -> bool {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, patch::Focus>) {
          // Focus is not stored in the item; the answer just says that a search item can take it.
          return search != nullptr;
        } else if constexpr (std::is_same_v<P, patch::Text>) {
          if (search == nullptr) return false;
          search->text = p.text;
          return true;
        } else if constexpr (std::is_same_v<P, patch::Active>) {
          auto* toggle = std::get_if<item::Toggle>(&item.kind);
          if (toggle == nullptr) return false;
          toggle->on = p.on;
          return true;
        } else if constexpr (std::is_same_v<P, patch::Selected>) {
          auto* picker = std::get_if<item::Picker>(&item.kind);
          // With three options, indexes 0 to 2 are accepted and 3 is refused; a picker without
          // options refuses them all.
          if (picker == nullptr || p.index >= picker->options.size()) return false;
          picker->selected = p.index;
          return true;
        } else if constexpr (std::is_same_v<P, patch::Enabled>) {
          item.enabled = p.enabled;
          return true;
        } else if constexpr (std::is_same_v<P, patch::Texts>) {
          if (search == nullptr) return false;
          search->texts = p.texts;
          return true;
        } else if constexpr (std::is_same_v<P, patch::Label>) {
          item.label = p.label;
          item.tooltip = p.tooltip;
          return true;
        } else {
          // A new patch type without a branch of its own stops the build here instead of being
          // treated as a placeholder.
          static_assert(std::is_same_v<P, patch::Placeholder>);
          if (search == nullptr) return false;
          search->placeholder = p.placeholder;
          return true;
        }
      },
      patch);
}

bool patch_items(std::vector<ItemSpec>& items, const ItemPatch& patch) {
  const std::string_view id = patch_item_id(patch);
  auto found =
      std::find_if(items.begin(), items.end(), [&](const ItemSpec& item) { return item.id == id; });
  // The first item with the id is patched; an unknown id gives false.
  return found != items.end() && apply_item_patch(*found, patch);
}

bool patch_items(ItemSpecList& list, const ItemPatch& patch) {
  return patch_items(list.items_, patch);
}

}  // namespace qor_core
