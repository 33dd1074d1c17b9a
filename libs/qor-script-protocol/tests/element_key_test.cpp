/*
 * Runs decode_element_key over a table of IDs against a small catalog of two static families and
 * one keyed family. A success is reduced to its family name and a refusal to "error: " plus its
 * text, so one string comparison covers both outcomes.
 */
#include "qor_script_protocol/element_key.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace element_key_test {
namespace {

using namespace qor_script_protocol;

TEST(ElementKey, DecodesAgainstTheCatalog) {
  ElementIdCatalog catalog;
  // The flag is the entry's keyed member: just "row" takes a key.
  catalog.declarations = {{"item_list", false}, {"qor::search", false}, {"row", true}};
  const auto family = [&](std::string_view id) -> std::string {
    const auto decoded = decode_element_key(catalog, id);
    return decoded.ok() ? decoded.value()->family : "error: " + decoded.error();
  };
  struct Case {
    std::string_view id;
    std::string result;
  };
  // The cases also fix the order of the checks: "nope:%zz" has a malformed key but is reported as
  // undeclared, because the family is looked up first. "row:" passes with an empty key, and the
  // last colon of "qor::search:" counts as a separator, which gives a static family a key.
  const std::vector<Case> cases = {
      {"item_list", "item_list"},
      {"qor::search", "qor::search"},
      {"row:", "row"},
      {"row:a-b.c_d~9", "row"},
      {"row:%2F", "row"},
      {"row:%C3%A9", "row"},
      {"row", "error: element ID row has wrong static/keyed shape"},
      {"item_list:x", "error: element ID item_list:x has wrong static/keyed shape"},
      {"row:%2f", "error: element key escapes require uppercase hexadecimal"},
      {"row:%41", "error: unnecessary element key escape"},
      {"row:%4", "error: noncanonical element key; use percent-encoded UTF-8"},
      {"row:a b", "error: noncanonical element key; use percent-encoded UTF-8"},
      {"row:a:b", "error: noncanonical element key; use percent-encoded UTF-8"},
      {"row:é", "error: noncanonical element key; use percent-encoded UTF-8"},
      {"row:%C3", "error: element key is not UTF-8"},
      {"nope:%zz", "error: undeclared element ID nope"},
      {"qor::nope", "error: undeclared element ID qor::nope"},
      {"qor::search:", "error: element ID qor::search: has wrong static/keyed shape"},
      {"", "error: undeclared element ID "},
  };
  for (const Case& c : cases) EXPECT_EQ(family(c.id), c.result) << c.id;
}

}  // namespace
}  // namespace element_key_test
