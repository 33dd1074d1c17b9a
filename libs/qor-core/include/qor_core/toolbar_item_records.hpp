#pragma once

// The toolbar items of one bar as the core's toolbar model and the backend's toolbar sync keep
// them, the typed changes to an item found by its id, and the structural changes of a header
// bar. Records only: applying a change is toolbar_items.hpp. Main thread.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/menu_item.hpp"

namespace qor_core {

// The handler of a menu or toolbar command; 0 means none.
using CommandId = std::uint64_t;

// A built-in symbol's byte or an image name; never changed by the operations here.
using ItemIcon = MenuIcon;

struct PickerOption {
  std::string label;
  std::optional<ItemIcon> icon;
  friend bool operator==(const PickerOption&, const PickerOption&) = default;
};

namespace item {
struct Button {
  friend bool operator==(const Button&, const Button&) = default;
};
struct Toggle {
  bool on = false;
  friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct Menu {
  std::vector<MenuItem> entries;
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct Search {
  std::string text;
  std::string placeholder;
  std::vector<std::string> texts;
  friend bool operator==(const Search&, const Search&) = default;
};
struct Picker {
  std::vector<PickerOption> options;
  std::size_t selected = 0;
  friend bool operator==(const Picker&, const Picker&) = default;
};
struct Label {
  friend bool operator==(const Label&, const Label&) = default;
};
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};
}  // namespace item

// Alternative index = kind number: Button 0, Toggle 1, Menu 2, Search 3, Picker 4, Label 5,
// Separator 6.
using ItemKind = std::variant<item::Button, item::Toggle, item::Menu, item::Search, item::Picker,
                              item::Label, item::Separator>;
static_assert(std::variant_size_v<ItemKind> == 7);

// The part of the window whose content declared an item: the window itself (outside any scope),
// the sidebar, the content list, or the content.
enum class ToolbarPane : std::uint8_t { Window = 0, Sidebar = 1, ContentList = 2, Content = 3 };

// Where in the bar an item goes: Start and StartSecondary join the group at the start of the bar,
// every other placement the group at the end.
enum class ToolbarPlacement : std::uint8_t {
  Default = 0,
  Start = 1,  // the sidebar toggle's
  StartSecondary = 2,
  End = 3,
  Search = 4,  // the search field's
};

struct ItemSpec {
  std::string id;  // unique within one bar
  std::string label;
  std::optional<std::string> tooltip;
  std::optional<ItemIcon> icon;
  ItemKind kind;
  CommandId command = 0;
  bool enabled = true;
  // Presentation bytes of the toolbar pieces, carried unchanged.
  std::array<std::uint8_t, 2> flags{};
  ToolbarPane pane = ToolbarPane::Window;
  ToolbarPlacement placement = ToolbarPlacement::Default;
  friend bool operator==(const ItemSpec&, const ItemSpec&) = default;
};

namespace patch {
struct Focus {
  std::string id;
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct Text {
  std::string id;
  std::string text;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Active {
  std::string id;
  bool on = false;
  friend bool operator==(const Active&, const Active&) = default;
};
struct Selected {
  std::string id;
  std::size_t index = 0;
  friend bool operator==(const Selected&, const Selected&) = default;
};
struct Enabled {
  std::string id;
  bool enabled = false;
  friend bool operator==(const Enabled&, const Enabled&) = default;
};
struct Texts {
  std::string id;
  std::vector<std::string> texts;
  friend bool operator==(const Texts&, const Texts&) = default;
};
struct Label {
  std::string id;
  std::string label;
  std::optional<std::string> tooltip;
  friend bool operator==(const Label&, const Label&) = default;
};
struct Placeholder {
  std::string id;
  std::string placeholder;
  friend bool operator==(const Placeholder&, const Placeholder&) = default;
};
}  // namespace patch

// One change to the item with the patch's id. Alternative index = kind number: Focus 0, Text 1,
// Active 2, Selected 3, Enabled 4, Texts 5, Label 6, Placeholder 7.
using ItemPatch = std::variant<patch::Focus, patch::Text, patch::Active, patch::Selected,
                               patch::Enabled, patch::Texts, patch::Label, patch::Placeholder>;
static_assert(std::variant_size_v<ItemPatch> == 8);

// The ordered items of one bar.
class ItemSpecList {
 public:
  ItemSpecList() = default;
  explicit ItemSpecList(std::vector<ItemSpec> items) : items_(std::move(items)) {}

  // Inserts at min(index, size()); later items move back by one.
  void insert(std::size_t index, ItemSpec item) {
    const std::size_t at = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  }
  // Takes out the first item with this id.
  std::optional<ItemSpec> remove(std::string_view id) {
    auto found = std::find_if(items_.begin(), items_.end(),
                              [&](const ItemSpec& item) { return item.id == id; });
    if (found == items_.end()) return std::nullopt;
    std::optional<ItemSpec> taken(std::move(*found));
    items_.erase(found);
    return taken;
  }

  const std::vector<ItemSpec>& items() const noexcept { return items_; }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  void push_back(ItemSpec item) { items_.push_back(std::move(item)); }

  friend bool operator==(const ItemSpecList&, const ItemSpecList&) = default;

 private:
  friend bool patch_items(ItemSpecList& list, const ItemPatch& patch);
  std::vector<ItemSpec> items_;
};

namespace toolbar_op {
struct Remove {
  std::string id;
  friend bool operator==(const Remove&, const Remove&) = default;
};
struct Insert {
  ItemSpec item;
  std::size_t index = 0;  // position in the new bar, 0 first
  friend bool operator==(const Insert&, const Insert&) = default;
};
}  // namespace toolbar_op

// One structural change of a window's header-bar items. An inserted item is known to automation
// by its id.
using ToolbarOp = std::variant<toolbar_op::Remove, toolbar_op::Insert>;

}  // namespace qor_core
