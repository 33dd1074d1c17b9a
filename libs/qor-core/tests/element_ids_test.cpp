/*
 * Checks element ids from the text of a single key up to the lookup in a tree. The encoding tests
 * turn a declaration and a key into `id:key` text and read it back through the protocol decoder.
 * The catalog tests pass declarations through the link table or straight to the collector, which
 * merges and sorts them or reports a conflict. The tree tests share a fixture that creates nodes,
 * gives them ids and searches; the front window in the tree state decides between equal ids.
 * Declarations are also compared by address, so the constants serve as identities as well as data.
 */
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qor/element_key_text.hpp"
#include "qor/link_table.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_script_protocol/element_key.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace element_ids_test {
namespace {

using namespace qor_core;
using Calls = std::vector<std::string>;

constexpr ElementIdDecl kPrefValue{"pref_value", "qor-piece-settings", "0.6.4", {}, 0, true};

TEST(ElementKey, KeysAreWrittenInCanonicalPercentEncoding) {
  // Letters, digits and `-._~` stay as they are, and the other bytes become `%` with two
  // upper-case hex digits. The work is done per byte, not per character: `é` is the two bytes C3
  // A9 and gives `%C3%A9`. The last case passes its length because a plain literal would end at
  // the leading zero byte.
  const struct {
    std::string key;
    std::string text;
  } cases[] = {
      {"a b%/é", "pref_value:a%20b%25%2F%C3%A9"},
      {"", "pref_value:"},
      {"-._~Az9", "pref_value:-._~Az9"},
      {"a+b", "pref_value:a%2Bb"},
      {std::string("\0\xff", 2), "pref_value:%00%FF"},
  };
  for (const auto& c : cases) {
    const ElementId id = encode_element_key(kPrefValue, std::string_view(c.key));
    EXPECT_EQ(id.text, c.text);
    EXPECT_EQ(id.decl, &kPrefValue);
  }
  EXPECT_EQ(encode_element_key(kPrefValue, std::uint64_t{42}).text, "pref_value:42");
  // An lvalue string, a moved string and a literal must all be accepted as keys. The move comes
  // last among the uses of `owned`, as its content is unspecified afterwards.
  std::string owned = "x y";
  EXPECT_EQ(encode_element_key(kPrefValue, owned).text, "pref_value:x%20y");
  EXPECT_EQ(encode_element_key(kPrefValue, std::move(owned)).text, "pref_value:x%20y");
  EXPECT_EQ(encode_element_key(kPrefValue, "é").text, "pref_value:%C3%A9");
}

TEST(ElementKey, TheProtocolDecoderReadsBackWhatIsWritten) {
  // The id `a::b` has colons of its own, so a decoder that split the text at its first colon would
  // report the family `a` and fail below.
  const qor_script_protocol::ElementIdCatalog catalog{1, {{"pref_value", true}, {"a::b", true}}};
  constexpr ElementIdDecl kColons{"a::b", "p", "v", {}, 0, true};
  // `%41` has to come back as three characters and not as `A`, which works only if the percent
  // sign itself is encoded.
  const std::string keys[] = {"", "plain", "a b%/é", ":", "::", "%41", "日本語", "\x7f\t\n"};
  for (const std::string& key : keys) {
    for (const ElementIdDecl* decl : {&kPrefValue, &kColons}) {
      const ElementId id = encode_element_key(*decl, std::string_view(key));
      const auto decoded = qor_script_protocol::decode_element_key(catalog, id.text);
      ASSERT_TRUE(decoded) << id.text << ": " << decoded.error();
      EXPECT_EQ(decoded.value()->family, decl->id);
      // Skips the id and the one colon after it, five characters for `a::b`, so that only the
      // encoded key reaches the text decoder.
      const auto value = qor::decode_element_key_text(id.text.substr(decl->id.size() + 1));
      ASSERT_TRUE(value);
      EXPECT_EQ(value.value(), key);
    }
  }
  // Bytes that are not UTF-8 are written faithfully and refused on reading.
  const ElementId bad = encode_element_key(kPrefValue, std::string_view("\xff"));
  EXPECT_EQ(qor_script_protocol::decode_element_key(catalog, bad.text).error(),
            "element key is not UTF-8");
}

// An application's ids, and another component's, one declared at two places.
constexpr ElementIdDecl kNotesList{"notes_list", "notes-app", "1.2.0", {}, 0, false};
constexpr ElementIdDecl kNoteTitle{"note_title", "notes-app", "1.2.0", {}, 0, true};
constexpr ElementIdDecl kAddNote{"add_note", "notes-app", "1.2.0", {}, 0, false};
// The order matters to the catalog test: the declaration list must start with `kNotesList`, while
// the sorted catalog starts with `add_note`.
constexpr std::array<const ElementIdDecl*, 3> kApplicationIds = {&kNotesList, &kNoteTitle,
                                                                 &kAddNote};
// The table takes functions that return spans. The array behind this span has static storage, so
// the span stays valid however late it is read.
std::span<const ElementIdDecl* const> application_element_ids() { return kApplicationIds; }
// Equal in content to `kGroupPage` but at another address: two declarations, one catalog entry.
constexpr ElementIdDecl kGroupRow{"prefs_group", "qor-piece-settings", "0.6.4", {}, 0, true};
constexpr ElementIdDecl kGroupPage{"prefs_group", "qor-piece-settings", "0.6.4", {}, 0, true};
constexpr std::array<const ElementIdDecl*, 3> kOtherIds = {&kPrefValue, &kGroupRow, &kGroupPage};
std::span<const ElementIdDecl* const> other_element_ids() { return kOtherIds; }

TEST(ElementIdCatalog, IsBuiltOnceFromTheInstalledTable) {
  // The table has to be in place before the first call of `element_id_catalog`, since the result
  // is kept: the last expectation gets the same object back.
  qor::LinkTable<const ElementIdDecl*>::install({&application_element_ids, &other_element_ids});
  // Three declarations from each function make six. This list keeps both `prefs_group`
  // declarations; merging happens only in the catalog.
  EXPECT_EQ(element_id_declarations().size(), 6U);
  EXPECT_EQ(element_id_declarations().front(), &kNotesList)
      << "the declarations themselves, not copies";
  const ElementIdCatalog& catalog = element_id_catalog();
  ASSERT_TRUE(catalog) << catalog.error();
  const std::vector<ElementIdCatalogEntry>& entries = catalog.value();
  ASSERT_EQ(entries.size(), 5U) << "prefs_group is declared twice";
  EXPECT_EQ(entries.front().id, "add_note");
  EXPECT_EQ(entries.back().id, "prefs_group");
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
  std::vector<std::string> keyed;
  for (const ElementIdCatalogEntry& entry : entries) {
    if (entry.keyed) keyed.push_back(entry.id);
    EXPECT_EQ(entry.version, entry.package == "notes-app" ? "1.2.0" : "0.6.4") << entry.id;
    EXPECT_TRUE(entry.sites.empty());
  }
  EXPECT_EQ(keyed, (std::vector<std::string>{"note_title", "pref_value", "prefs_group"}));
  EXPECT_EQ(&element_id_catalog(), &catalog) << "built once";
}

// Having no table is a success with no entries, not an error. The test needs a state in which
// neither the table nor the catalog has been filled.
TEST(ElementIdCatalog, WithoutATableItIsEmpty) {
  EXPECT_TRUE(element_id_declarations().empty());
  ASSERT_TRUE(element_id_catalog());
  EXPECT_TRUE(element_id_catalog().value().empty());
}

TEST(ElementIdCatalog, ConflictsAndSites) {
  const ElementIdDecl static_x{"x", "p", "v", {}, 0, false};
  const ElementIdDecl keyed_x{"x", "p", "v", {}, 0, true};
  const ElementIdDecl* conflict[] = {&static_x, &keyed_x};
  // Package and version agree here, so the keyed flag alone is enough for a conflict.
  EXPECT_EQ(collect_element_id_declarations(conflict).error(),
            "conflicting element ID declaration: x (static in p v; keyed in p v)");
  // Both are keyed and only the versions differ, which is a conflict too. A site is written as `
  // at file:line` just for the declaration that has one.
  const ElementIdDecl first_version{"x", "p", "1", "a.cpp", 3, true};
  const ElementIdDecl second_version{"x", "p", "2", {}, 0, true};
  const ElementIdDecl* versions[] = {&first_version, &second_version};
  EXPECT_EQ(collect_element_id_declarations(versions).error(),
            "conflicting element ID declaration: x (keyed in p 1 at a.cpp:3; keyed in p 2)");
  const ElementIdDecl y_at_b{"y", "p", "v", "b.cpp", 9, false};
  const ElementIdDecl x_nowhere{"x", "p", "v", {}, 0, false};
  const ElementIdDecl y_at_a{"y", "p", "v", "a.cpp", 2, false};
  // Four pointers make two entries, `x` at index 0 and `y` at index 1. `y_at_b` is given twice but
  // its site is listed once, and `a.cpp:2` comes before `b.cpp:9` although it was given later.
  const ElementIdDecl* merged[] = {&y_at_b, &x_nowhere, &y_at_a, &y_at_b};
  const ElementIdCatalog catalog = collect_element_id_declarations(merged);
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog.value().size(), 2U);
  EXPECT_EQ(catalog.value()[1].sites, (std::vector<std::string>{"a.cpp:2", "b.cpp:9"}));
}

class TreeElementIds : public qor_core_test::TreeFixture {
 protected:
  // Appends a fresh label to `parent` and gives it `id`. The parent need not belong to a window,
  // as the list test shows with a cell, and several nodes may get the same id.
  NodeId with_id(NodeId parent, const std::string& id) {
    const NodeId node = native("qor.label");
    append(parent, node);
    tree([&](Tree& t) { qor_core::TreeElementIds(t).set_element_id(node, id); });
    return node;
  }
  std::optional<NodeId> find(std::string_view id) {
    return tree([&](Tree& t) { return qor_core::TreeElementIds(t).find_by_element_id(id); });
  }
  // Registers the window without making it the front one; tests that need that set `front_window`
  // themselves.
  NodeId second_window() {
    const NodeId window = plain("qor.container");
    tree([&](Tree& t) { qor_core::TreeWindows(t).add_window(window, 400, 300); });
    return window;
  }
};

TEST_F(TreeElementIds, TheNodeKeepsTheFullTextAndTheSetTheBareOne) {
  const NodeId node = native("qor.label");
  // Drops the call recorded for creating the node, so that only the id changes are compared at the
  // end.
  clear_calls();
  tree([&](Tree& t) {
    qor_core::TreeElementIds(t).set_element_id(node, ":a");
    EXPECT_EQ(qor_core::TreeElementIds(t).element_id(node), ":a");
    EXPECT_EQ(qor_core::TreeAccessibility(t).accessibility(node)->identifier, ":a");
    qor_core::TreeElementIds(t).set_element_id(node, "b");
    qor_core::TreeElementIds(t).set_element_id(node, "b");
    EXPECT_EQ(qor_core::TreeElementIds(t).element_ids(), (std::vector<std::string>{"a", "b"}))
        << "ids never leave";
    // This id matches no node created here, so it adds no call. The three calls expected below
    // come from `:a`, `b` and the repeated `b`: setting an equal id again is still passed on.
    qor_core::TreeElementIds(t).set_element_id(NodeId{3, 99}, "stale");
  });
  const std::string name = std::to_string(node.index) + "v1";
  EXPECT_EQ(calls(),
            (Calls{"accessibility " + name, "accessibility " + name, "accessibility " + name}));
}

TEST_F(TreeElementIds, TheFrontWindowWinsOverSlotOrder) {
  const NodeId window = second_window();
  const NodeId in_main = with_id(root(), "x");
  const NodeId in_second = with_id(window, "x");
  EXPECT_EQ(find("x"), in_main) << "no front window: the main one";
  tree_state().front_window = window;
  EXPECT_EQ(find("x"), in_second);
  tree([&](Tree& t) { qor_core::TreeWindows(t).remove_window(window); });
  EXPECT_EQ(find("x"), in_main) << "the first match outside the target window is the fallback";
  EXPECT_EQ(find("y"), std::nullopt);
  EXPECT_EQ(find("x "), std::nullopt) << "exact text only";
}

TEST_F(TreeElementIds, ParkedIdsAreNotFound) {
  const NodeId group = plain();
  append(root(), group);
  const NodeId node = with_id(group, "row");
  tree([&](Tree& t) {
    // Parking is asked for on the group but hides the id of its child. The node stays where it is,
    // and restoring makes the same node findable without setting its id again.
    tree_data(t).park_element_ids(group);
    EXPECT_EQ(qor_core::TreeElementIds(t).find_by_element_id("row"), std::nullopt);
    tree_data(t).restore_element_ids(group);
    EXPECT_EQ(qor_core::TreeElementIds(t).find_by_element_id("row"), node);
  });
}

TEST_F(TreeElementIds, AnIdInAListRowCountsAsInTheListsWindow) {
  const NodeId window = second_window();
  const NodeId list = native("qor.list");
  append(window, list);
  const NodeId in_main = with_id(root(), "x");
  const NodeId cell = native("qor.list_cell");  // cells have no parent
  const NodeId in_row = with_id(cell, "x");
  tree_state().front_window = window;
  EXPECT_EQ(find("x"), in_main) << "a cell no list holds belongs to no window";
  // The cell is never appended to the list; this table entry is the one thing that ties them
  // together. With it, `in_row` counts as inside `window`, which is in front, and wins over
  // `in_main`.
  tree([&](Tree& t) {
    ListCell row;
    row.cell = cell;
    tree_data(t).list_nodes[list].cells.emplace(1, std::move(row));
  });
  EXPECT_EQ(find("x"), in_row);
}

TEST_F(TreeElementIds, WithoutAnyWindowAQueryAnswersInsteadOfPanicking) {
  const NodeId node = with_id(root(), "x");
  const NodeId main = root();
  tree([&](Tree& t) {
    // With the only window gone there is none to prefer, so the match has to come from the
    // fallback, and an unknown id still gives an empty answer.
    qor_core::TreeWindows(t).remove_window(main);
    EXPECT_EQ(qor_core::TreeElementIds(t).find_by_element_id("x"), node);
    EXPECT_EQ(qor_core::TreeElementIds(t).find_by_element_id("y"), std::nullopt);
  });
}

}  // namespace
}  // namespace element_ids_test
