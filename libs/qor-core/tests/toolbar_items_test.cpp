/*
 * Builds small toolbar items and checks the two ways an item list changes: patches that write
 * single fields of an item found by its id, and inserts or removals that change the list itself. A
 * patch reports through its result whether it applied, and a refused one must leave the item as it
 * was. Ids may repeat in a list, and both patching and removal then take the first match.
 */
#include "qor_core/toolbar_items.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qor_core::toolbar_items_test {
namespace {

// The label is the same for each item built here, so tests that must tell two items with one id
// apart set their own.
ItemSpec spec(std::string id, ItemKind kind = item::Button{}) {
  ItemSpec item;
  item.id = std::move(id);
  item.label = "Label";
  item.kind = std::move(kind);
  return item;
}

ItemSpec search_item() { return spec("find", item::Search{"old", "Find…", {"a"}}); }
ItemSpec toggle_item() { return spec("bold", item::Toggle{false}); }
// Three options with the first selected, so the valid selections are 0 to 2.
ItemSpec picker_item() {
  return spec(
      "view",
      item::Picker{{{"List", std::nullopt}, {"Grid", std::nullopt}, {"Columns", std::nullopt}}, 0});
}

// A patch applies when an item has exactly its id and the kind of that item has the field. Enabled
// and Label go to fields that sit outside the kind, so even a separator can take Enabled. Ids are
// case sensitive: "Find" does not reach "find". A selection of 3 is refused for three options.
TEST(ItemPatch, AppliesOnlyToTheKindsThatTakeIt) {
  const struct {
    const char* name;
    ItemSpec item;
    ItemPatch patch;
    bool applies;
  } cases[] = {
      {"focus on search", search_item(), patch::Focus{"find"}, true},
      {"focus on button", spec("find"), patch::Focus{"find"}, false},
      {"text on search", search_item(), patch::Text{"find", "new"}, true},
      {"text on toggle", toggle_item(), patch::Text{"bold", "new"}, false},
      {"active on toggle", toggle_item(), patch::Active{"bold", true}, true},
      {"active on search", search_item(), patch::Active{"find", true}, false},
      {"selected below the options", picker_item(), patch::Selected{"view", 2}, true},
      {"selected at the number of options", picker_item(), patch::Selected{"view", 3}, false},
      {"selected on toggle", toggle_item(), patch::Selected{"bold", 0}, false},
      {"enabled on any kind", spec("sep", item::Separator{}), patch::Enabled{"sep", false}, true},
      {"texts on search", search_item(), patch::Texts{"find", {"x", "y"}}, true},
      {"texts on picker", picker_item(), patch::Texts{"view", {"x"}}, false},
      {"label on any kind", toggle_item(), patch::Label{"bold", "Bold", "Make bold"}, true},
      {"placeholder on search", search_item(), patch::Placeholder{"find", "Search"}, true},
      {"placeholder on menu", spec("more", item::Menu{}), patch::Placeholder{"more", "x"}, false},
      {"unknown id", search_item(), patch::Text{"Find", "new"}, false},
  };
  for (const auto& c : cases) {
    // A fresh list for each case keeps one patch from showing up in the next.
    ItemSpecList list({c.item});
    EXPECT_EQ(patch_items(list, c.patch), c.applies) << c.name;
    if (!c.applies) {
      // Comparing the whole item also catches a refused patch that wrote some of its fields before
      // giving up.
      EXPECT_EQ(list.items().front(), c.item) << c.name << " changed the item";
    }
  }
}

TEST(ItemPatch, WritesTheFieldsItNames) {
  // Several patches go to the same item, so this also shows that each leaves the others' fields
  // alone: the search item ends with the new text, the new placeholder and the new texts together.
  ItemSpecList list({search_item(), toggle_item(), picker_item()});
  ASSERT_TRUE(patch_items(list, patch::Text{"find", "new"}));
  ASSERT_TRUE(patch_items(list, patch::Texts{"find", {"x"}}));
  ASSERT_TRUE(patch_items(list, patch::Placeholder{"find", "Search"}));
  ASSERT_TRUE(patch_items(list, patch::Active{"bold", true}));
  ASSERT_TRUE(patch_items(list, patch::Selected{"view", 2}));
  ASSERT_TRUE(patch_items(list, patch::Enabled{"view", false}));
  // A label patch carries the label and the tooltip together, and nullopt leaves the item without
  // a tooltip.
  ASSERT_TRUE(patch_items(list, patch::Label{"bold", "Bold", std::nullopt}));

  const auto& items = list.items();
  EXPECT_EQ(std::get<item::Search>(items[0].kind), (item::Search{"new", "Search", {"x"}}));
  EXPECT_TRUE(std::get<item::Toggle>(items[1].kind).on);
  EXPECT_EQ(items[1].label, "Bold");
  EXPECT_EQ(items[1].tooltip, std::nullopt);
  EXPECT_EQ(std::get<item::Picker>(items[2].kind).selected, 2u);
  EXPECT_FALSE(items[2].enabled);
  // Writing the value already there still counts as applied.
  EXPECT_TRUE(patch_items(list, patch::Active{"bold", true}));
}

// The search stops at the first match, so the second item with the same id stays off.
TEST(ItemPatch, GoesToTheFirstItemWithTheId) {
  ItemSpecList list({toggle_item(), toggle_item()});
  ASSERT_TRUE(patch_items(list, patch::Active{"bold", true}));
  EXPECT_TRUE(std::get<item::Toggle>(list.items()[0].kind).on);
  EXPECT_FALSE(std::get<item::Toggle>(list.items()[1].kind).on);
}

std::vector<std::string> ids(const ItemSpecList& list) {
  std::vector<std::string> out;
  for (const ItemSpec& item : list.items()) out.push_back(item.id);
  return out;
}

TEST(ItemSpecList, InsertsAtTheIndexOrAppendsBeyondTheEnd) {
  ItemSpecList list({spec("a"), spec("b"), spec("c"), spec("d")});
  // Each index counts in the list as it is at that moment. 10 is beyond the four items and
  // appends; after "first" goes in at 0, index 2 lies between "a" and "b".
  list.insert(10, spec("end"));
  list.insert(0, spec("first"));
  list.insert(2, spec("middle"));
  EXPECT_EQ(ids(list), (std::vector<std::string>{"first", "a", "middle", "b", "c", "d", "end"}));
}

TEST(ItemSpecList, RemovesTheFirstItemWithTheId) {
  ItemSpec first = spec("dup");
  first.label = "first";
  ItemSpec second = spec("dup");
  second.label = "second";
  ItemSpecList list({spec("a"), first, second});

  const std::optional<ItemSpec> removed = list.remove("dup");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->label, "first");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.items()[1].label, "second");
  // A missing id gives nullopt and leaves the list as it was.
  EXPECT_EQ(list.remove("missing"), std::nullopt);
  EXPECT_EQ(list.size(), 2u);
}

}  // namespace
}  // namespace qor_core::toolbar_items_test
