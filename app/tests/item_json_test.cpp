/*
 * Checks the JSON form of the item records in both directions, and the setting of a record's
 * fields by name. Writing goes through record_json for one item and items_json for a list; reading
 * goes through parse_items_json, which yields either the whole list or an error text. The tests
 * pin the exact bytes written, the spellings accepted, the texts refused and the wording of the
 * errors, then feed the writer's output back to the reader. Each test builds its own items, so
 * they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/item.hpp"

namespace qorapp::model::item_json_test {
namespace {

// The comparison is with the exact text, so a change in key order, spacing or a default value of
// Item fails here.
TEST(ItemJson, WritesTheFiveKeysInOrderWithoutWhitespace) {
  EXPECT_EQ(qor_model::record_json(Item{}),
            R"({"id":1,"name":"","done":false,"kind":"Note","tint":"Blue"})");
  const Item quoted{18446744073709551615u, "a\"b\\c\n\x01 é", true, Kind::Todo, Tint::Purple};
  EXPECT_EQ(qor_model::record_json(quoted),
            R"({"id":18446744073709551615,"name":"a\"b\\c\n\u0001 é","done":true,)"
            R"("kind":"Todo","tint":"Purple"})");
  EXPECT_EQ(items_json({}), "[]");
}

TEST(ItemJson, ReadsObjectsTuplesAndVariantObjects) {
  struct Case {
    std::string_view text;
    std::vector<Item> items;
  };
  const std::vector<Case> cases = {
      {"[]", {}},
      {" \t\r\n[ \n] \n", {}},
      {R"([[7,"x",true,"Idea","Purple"]])", {Item{7, "x", true, Kind::Idea, Tint::Purple}}},
      {R"([{"tint":{"Green":null},"kind":{"Todo":null},"done":false,"name":"n","id":3}])",
       {Item{3, "n", false, Kind::Todo, Tint::Green}}},
      // Unknown keys are skipped whatever they hold.
      {R"([ { "id" : 2 , "extra" : [1,{"a":[]}], "name":"", "done":true, "kind":"Note",
             "tint":"Orange", "more": {"x": null} } , [0,"",false,"Note","Blue"] ])",
       {Item{2, "", true, Kind::Note, Tint::Orange}, Item{0, "", false, Kind::Note, Tint::Blue}}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_items_json(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.items) << c.text;
  }
}

TEST(ItemJson, RefusesTheWholeTextForOneBadElement) {
  // A valid element to build from: where it is used, the refusal must come from what surrounds it,
  // such as a trailing comma, a missing bracket or an incomplete second item.
  const std::string good = R"({"id":1,"name":"","done":false,"kind":"Note","tint":"Blue"})";
  // Variant names are case-sensitive, and an id must be a whole number from 0 to
  // 18446744073709551615, so the one ending in 616 is just past the range.
  const std::vector<std::string> bad = {
      "",
      "{}",
      "[" + good + "] x",
      "[" + good + ",]",
      "[" + good + "," + good,
      R"([{"id":1,"name":"","done":false,"kind":"note","tint":"Blue"}])",
      R"([{"id":1,"name":"","kind":"Note","tint":"Blue"}])",
      R"([{"id":1,"id":2,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
      R"([{"id":-1,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
      R"([{"id":18446744073709551616,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
      R"([{"id":1.5,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
      R"([{"id":1,"name":2,"done":false,"kind":"Note","tint":"Blue"}])",
      R"([{"id":1,"name":"","done":"false","kind":"Note","tint":"Blue"}])",
      R"([{"id":1,"name":"","done":false,"kind":{"Note":1},"tint":"Blue"}])",
      R"([{"id":1,"name":"","done":false,"kind":{"Note":null,"Idea":null},"tint":"Blue"}])",
      R"([{"id":1,"name":"","done":false,"kind":{},"tint":"Blue"}])",
      R"([{"id":1,"name":"","done":false,"kind":"Note","tint":"Red"}])",
      R"([[7,"x",true,"Idea"]])",
      R"([[7,"x",true,"Idea","Purple",1]])",
      R"([7])",
      good + "," + good,
      "[" + good + "," + R"({"id":2})" + "]",
      "[" + std::string(200, '[') + std::string(200, ']') + "]",
  };
  for (const std::string& text : bad) {
    auto parsed = parse_items_json(text);
    EXPECT_FALSE(parsed.ok()) << text;
    // The error is read only from a failed result; a text wrongly accepted has already been
    // reported above, and the loop goes on to the next.
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.error().empty()) << text;
    }
  }
}

TEST(ItemJson, ErrorTextsSayWhatWasExpectedAndWhere) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Lines and columns count from 1, and a bad value is reported at its first character: "note" has
  // its opening quote in column 40. A duplicate is reported at the second value, column 15, not at
  // its key in column 10. A missing field or a wrong tuple length points to the start of the
  // element, column 2.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {R"([{"id":1,"name":"","done":false,"kind":"note","tint":"Blue"}])",
       "unknown variant `note`, expected one of `Note`, `Idea`, `Todo` at line 1 column 40"},
      {R"([{"id":1,"name":"","kind":"Note","tint":"Blue"}])",
       "missing field `done` at line 1 column 2"},
      {R"([{"id":1,"id":2,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
       "duplicate field `id` at line 1 column 15"},
      {R"([{"id":-1,"name":"","done":false,"kind":"Note","tint":"Blue"}])",
       "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {R"([{"id":1,"name":2,"done":false,"kind":"Note","tint":"Blue"}])",
       "invalid type: integer `2`, expected a string at line 1 column 17"},
      {R"([{"id":1,"name":"","done":"false","kind":"Note","tint":"Blue"}])",
       "invalid type: string \"false\", expected a boolean at line 1 column 27"},
      {R"([{"id":1,"name":"","done":false,"kind":{"Note":1},"tint":"Blue"}])",
       "invalid type: integer `1`, expected null at line 1 column 48"},
      {R"([{"id":1,"name":"","done":false,"kind":{},"tint":"Blue"}])",
       "expected one variant name at line 1 column 40"},
      {R"([{"id":1,"name":"","done":false,"kind":"Note","tint":[1]}])",
       "invalid type: sequence, expected one of `Blue`, `Green`, `Orange`, `Purple` at line 1 "
       "column 54"},
      {R"([[7,"x",true,"Idea"]])",
       "invalid length 4, expected struct Item with 5 elements at line 1 column 2"},
      {R"([[7,"x",true,"Idea","Purple",1]])",
       "trailing element, expected struct Item with 5 elements at line 1 column 2"},
      {R"(["a"])", "invalid type: string \"a\", expected struct Item at line 1 column 2"},
      {"[\n  {\"id\": 1,\n   \"name\": \"\", \"done\": false, \"kind\": \"Todo\", \"tint\": "
       "\"Pink\"}]",
       "unknown variant `Pink`, expected one of `Blue`, `Green`, `Orange`, `Purple` at line 3 "
       "column 55"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_items_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

TEST(ItemJson, WhatItWritesReadsBackAsTheSameItems) {
  const std::vector<Item> items = {Item{},
                                   Item{5, "tab\there \"q\" ü", true, Kind::Idea, Tint::Green},
                                   Item{9, "", false, Kind::Todo, Tint::Orange}};
  auto parsed = parse_items_json(items_json(items));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), items);
}

TEST(ItemJson, AListPastARequestsElementLimitStillReadsWhole) {
  // 20,000 items are 120,000 elements and members: beyond what one automation request may hold.
  std::vector<Item> items(20'000);
  // Gives the items distinct ids, 1 to 20,000.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].id = i + 1;
  auto parsed = parse_items_json(items_json(items));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().size(), items.size());
}

// Sets a field through Item's description, found by name at run time; the result says whether the
// value was taken.
bool set_field(Item& item, std::string_view name, const qor::AnyBox& value) {
  return qor_model::description_of<Item>.set_field(item, name, value);
}

TEST(ItemRecord, SetFieldTakesOnlyTheFieldsOwnType) {
  Item item;
  EXPECT_TRUE(set_field(item, "name", qor::AnyBox::make<std::string>("n")));
  EXPECT_TRUE(set_field(item, "done", qor::AnyBox::make<bool>(true)));
  EXPECT_TRUE(set_field(item, "kind", qor::AnyBox::make<Kind>(Kind::Idea)));
  EXPECT_TRUE(set_field(item, "tint", qor::AnyBox::make<Tint>(Tint::Orange)));
  EXPECT_TRUE(set_field(item, "id", qor::AnyBox::make<std::uint64_t>(4)));
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(item, (Item{4, "n", true, Kind::Idea, Tint::Orange}));
  // Kept to show that a refused call leaves the item unchanged. An int is not converted to bool or
  // to the 64-bit id, and an unknown name is refused even with a Tint value.
  const Item before = item;
  EXPECT_FALSE(set_field(item, "name", qor::AnyBox::make<bool>(true)));
  EXPECT_FALSE(set_field(item, "done", qor::AnyBox::make<int>(1)));
  EXPECT_FALSE(set_field(item, "id", qor::AnyBox::make<int>(1)));
  EXPECT_FALSE(set_field(item, "colour", qor::AnyBox::make<Tint>(Tint::Blue)));
  EXPECT_EQ(item, before);
}

}  // namespace
}  // namespace qorapp::model::item_json_test
