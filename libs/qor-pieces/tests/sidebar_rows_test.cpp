// The section table, the sidebar rows and the sidebar model built from both, the row and column
// equalities, badge placement, and the section lookups over a nav's shared section state.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/nav_sections.hpp"
#include "pieces_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::sidebar_rows_test {
namespace {

using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::NavSectionState;
using qor_pieces::RowBadge;
using qor_pieces::RowProgress;
using qor_pieces::SectionTable;
using qor_pieces::SectionValue;
using qor_pieces::SidebarModel;
using qor_pieces::SidebarRow;
using Keys = std::vector<std::optional<std::string>>;

// A section with a header when `header_title` is given.
SectionTable::Entry entry(std::string key, std::optional<std::string> header_title = {},
                          std::optional<std::string> group = {}) {
  // The title is derived from the key, so entry("A") carries "Title A", which the row tests
  // compare against. The key is passed without a move because the title initializer reads it
  // again.
  SectionTable::Entry e{.section = SectionValue(key), .title = "Title " + key};
  // An absent header title means the section opens no group; an empty string is still a header, as
  // a test further down shows.
  e.header_title = std::move(header_title);
  e.group_key = std::move(group);
  return e;
}

SectionTable table_of(std::vector<SectionTable::Entry> entries) {
  SectionTable table;
  // Going through push fills the table's parallel columns together. The test for short columns
  // breaks one of them by hand afterwards.
  for (auto& e : entries) table.push(std::move(e));
  return table;
}

// The ids in row order, so that one comparison checks which rows exist and how they are ordered.
std::vector<std::string> ids(const std::vector<SidebarRow>& rows) {
  std::vector<std::string> out;
  for (const SidebarRow& row : rows) out.push_back(row.id);
  return out;
}
Keys parents(const std::vector<SidebarRow>& rows) {
  Keys out;
  for (const SidebarRow& row : rows) out.push_back(row.parent);
  return out;
}
// Each plain key is wrapped in an optional, so the result compares with the same Keys type that
// parents, badges and group keys use.
Keys model_keys(const SidebarModel& model) {
  Keys out;
  for (const SectionValue& s : model.sections) out.push_back(s.key());
  return out;
}

// A: header g1; B; C: header without key; D.
SectionTable grouped_table() {
  // C opens a group without a group key, which makes its header row fall back to the section's own
  // key for its id.
  return table_of({entry("A", "Group one", "g1"), entry("B"), entry("C", "Group C"), entry("D")});
}

TEST(SidebarRows, EmptyTableGivesNoRowsAndAnEmptyModel) {
  EXPECT_TRUE(qor_pieces::build_sidebar_rows({}).empty());
  EXPECT_EQ(SidebarModel::from_sections({}).size(), 0u);
  EXPECT_EQ(SidebarModel::from_rows({}).size(), 0u);
}

TEST(SidebarRows, HeadersOpenGroupsThatLastUntilTheNextHeader) {
  const std::vector<SidebarRow> rows = qor_pieces::build_sidebar_rows(grouped_table());
  // A's header has the key g1, so "header:g1" comes right before "item:A". B has no header and
  // stays in that group. C's header has no key, so its id is built from the section key as
  // "header:C".
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"header:g1", "item:A", "item:B", "header:C",
                                                 "item:C", "item:D"}));
  // Header rows have no parent themselves; a section row points to the id of the nearest header
  // above it.
  EXPECT_EQ(parents(rows), (Keys{{}, "header:g1", "header:g1", {}, "header:C", "header:C"}));
  EXPECT_EQ(rows[0].title, "Group one");
  EXPECT_EQ(rows[0].group, "g1");
  EXPECT_TRUE(rows[0].is_header());
  EXPECT_EQ(rows[3].title, "Group C");
  // The fallback to the section key is used for the id alone: the group field of C's header stays
  // absent.
  EXPECT_EQ(rows[3].group, std::nullopt);
  EXPECT_EQ(rows[4].section, SectionValue("C"));
  EXPECT_EQ(rows[4].title, "Title C");

  // The model can be built from finished rows or straight from the table, and both ways must
  // agree. Header rows do not become entries of their own: six rows give four sections.
  for (const SidebarModel& model :
       {SidebarModel::from_rows(rows), SidebarModel::from_sections(grouped_table())}) {
    EXPECT_EQ(model_keys(model), (Keys{"A", "B", "C", "D"}));
    // An entry is true where a header stands directly before that section, here A and C.
    EXPECT_EQ(model.starts, (std::vector<bool>{true, false, true, false}));
    // The group key sits only on the section that opens the group. B belongs to g1 yet holds none,
    // and C starts a group that has no key to hold.
    EXPECT_EQ(model.group_keys, (Keys{"g1", {}, {}, {}}));
  }
}

TEST(SidebarRows, WithoutHeadersEveryRowIsASectionWithoutParent) {
  const auto rows = qor_pieces::build_sidebar_rows(table_of({entry("a"), entry("b"), entry("c")}));
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"item:a", "item:b", "item:c"}));
  EXPECT_EQ(parents(rows), (Keys{{}, {}, {}}));
  EXPECT_EQ(SidebarModel::from_rows(rows).starts, (std::vector<bool>{false, false, false}));
}

TEST(SidebarRows, AHeaderTitledEmptyStillMakesAHeaderRow) {
  // Whether the header title is present decides, not its text: "" still gives a header row.
  const auto rows = qor_pieces::build_sidebar_rows(table_of({entry("a", "", "g")}));
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"header:g", "item:a"}));
}

TEST(SidebarRows, ModelFromRowsKeepsTheLastOfAdjacentHeadersAndDropsATrailingOne) {
  SidebarRow first_header{.id = "header:g1", .group = "g1"};
  SidebarRow second_header{.id = "header:g2", .group = "g2"};
  SidebarRow s0{.id = "item:s0", .section = SectionValue("s0")};
  SidebarRow s1{.id = "item:s1", .section = SectionValue("s1")};
  SidebarRow trailing{.id = "header:g3", .group = "g3"};
  // Traced through: s0 has no header before it, so it starts nothing. g1 is replaced by g2 before
  // a section arrives, so s1 starts group g2. g3 has no section after it and leaves no trace in
  // the model.
  const std::vector<SidebarRow> rows{s0, first_header, second_header, s1, trailing};
  const SidebarModel model = SidebarModel::from_rows(rows);
  EXPECT_EQ(model_keys(model), (Keys{"s0", "s1"}));
  EXPECT_EQ(model.starts, (std::vector<bool>{false, true}));
  EXPECT_EQ(model.group_keys, (Keys{{}, "g2"}));
}

TEST(SidebarRows, ShortColumnsAreAProgrammingError) {
  SectionTable table = table_of({entry("a"), entry("b")});
  // The table now has two sections but one menu. A column shorter than the section list must panic
  // instead of being read past its end.
  table.menus.pop_back();
  EXPECT_THROW(qor_pieces::build_sidebar_rows(std::move(table)), qor::Panic);
  SectionTable no_headers = table_of({entry("a")});
  // Here the header column is empty beside one section, and the direct path to the model makes the
  // same check.
  no_headers.header_titles.clear();
  EXPECT_THROW(SidebarModel::from_sections(std::move(no_headers)), qor::Panic);
}

TEST(SidebarRows, EmptyBadgesAreAbsent) {
  SectionTable::Entry with_empty = entry("a");
  // An empty badge text is normalised to no badge while the rows are built, so later code has one
  // form of "nothing to show".
  with_empty.badge = "";
  SectionTable::Entry with_text = entry("b");
  with_text.badge = "3";
  const auto rows = qor_pieces::build_sidebar_rows(table_of({with_empty, with_text}));
  EXPECT_EQ(rows[0].badge, std::nullopt);
  EXPECT_EQ(rows[1].badge, "3");
  // A badge that goes from "" to absent leaves the rows equal.
  SectionTable::Entry absent = entry("a");
  EXPECT_TRUE(
      qor_pieces::NavRows::eq(rows, qor_pieces::build_sidebar_rows(table_of({absent, with_text}))));
}

TEST(SidebarRows, RowEqualityComparesEveryShownField) {
  const auto base = qor_pieces::build_sidebar_rows(grouped_table());
  EXPECT_TRUE(qor_pieces::NavRows::eq(base, base));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each case alters a single field. The lambdas capture nothing, so they convert to plain
  // function pointers.
  const struct {
    const char* what;
    void (*change)(SidebarRow&);
  } changes[] = {
      {"id", [](SidebarRow& r) { r.id += "x"; }},
      {"title", [](SidebarRow& r) { r.title += "x"; }},
      {"parent", [](SidebarRow& r) { r.parent.reset(); }},
      {"section", [](SidebarRow& r) { r.section = SectionValue("other"); }},
      {"icon", [](SidebarRow& r) { r.icon = "icon"; }},
      {"badge", [](SidebarRow& r) { r.badge = "1"; }},
      {"trailing icon", [](SidebarRow& r) { r.trailing_icon = "icon"; }},
      {"tint", [](SidebarRow& r) { r.icon_tint = qor_core::Rgba{}; }},
      {"trailing tint", [](SidebarRow& r) { r.trailing_icon_tint = qor_core::Rgba{}; }},
      {"menu", [](SidebarRow& r) { r.menu.push_back({qor_core::menu::Separator{}}); }},
  };
  for (const auto& c : changes) {
    // Every case starts from a fresh copy, so that one change cannot hide behind an earlier one.
    auto changed = base;
    // Row 1 is "item:A", which has both a parent and a section; on the header row 0, resetting the
    // parent would change nothing.
    c.change(changed[1]);
    EXPECT_FALSE(qor_pieces::NavRows::eq(base, changed)) << c.what;
  }
  auto with_nan = base;
  with_nan[1].icon_tint = qor_core::Rgba{nan, 0, 0, 1};
  // NaN is unequal to itself, so a row with a NaN tint differs even from the very same row.
  EXPECT_FALSE(qor_pieces::NavRows::eq(with_nan, with_nan));
  // The first five of the six rows match, so the length alone makes the lists unequal.
  EXPECT_FALSE(qor_pieces::NavRows::eq(base, std::span(base).first(5)));
}

TEST(SidebarRows, ChangedAtComparesTheShownColumnsOfOneSection) {
  const SectionTable base = grouped_table();
  EXPECT_FALSE(qor_pieces::NavSections::changed_at(base, base, 2));
  SectionTable retitled = grouped_table();
  retitled.titles[2] = "New";
  EXPECT_TRUE(qor_pieces::NavSections::changed_at(retitled, base, 2));
  // The tables differ at index 2, but the comparison looks at the asked section alone, so index 1
  // counts as unchanged.
  EXPECT_FALSE(qor_pieces::NavSections::changed_at(retitled, base, 1));
  SectionTable tinted = grouped_table();
  tinted.icon_tints[0] = qor_core::Rgba{std::nan(""), 0, 0, 1};
  // The same table is passed on both sides; the NaN tint still reports a change, in line with the
  // row equality.
  EXPECT_TRUE(qor_pieces::NavSections::changed_at(tinted, tinted, 0));
  // Four sections have the indexes 0 to 3, so 4 is the first one out of range.
  EXPECT_THROW(qor_pieces::NavSections::changed_at(base, base, 4), qor::Panic);
}

TEST(SidebarRows, ContainsKeyMatchesBytesExactly) {
  qor::BorrowCell<std::vector<std::string>> keys(std::vector<std::string>{"welcome", ""});
  EXPECT_EQ(qor_pieces::NavSections::contains_key(keys, "welcome"), "welcome");
  EXPECT_EQ(qor_pieces::NavSections::contains_key(keys, "Welcome"), std::nullopt);
  // An empty key that is in the list is a hit: the result is a present "", which differs from the
  // nullopt of a miss.
  EXPECT_EQ(qor_pieces::NavSections::contains_key(keys, ""), "");
  // The mutable borrow is held in a named variable so that it lasts until the end of the test; a
  // lookup made meanwhile must panic. A temporary would be released before the next line.
  const auto writing = keys.borrow_mut();
  EXPECT_THROW(qor_pieces::NavSections::contains_key(keys, "welcome"), qor::Panic);
}

TEST(SidebarRows, FindSectionByKeyAnswersTheFirstExactMatch) {
  qor::BorrowCell<std::vector<SectionValue>> sections(
      std::vector<SectionValue>{SectionValue("a"), SectionValue("b")});
  EXPECT_EQ(qor_pieces::find_section_by_key(sections, "b"), SectionValue("b"));
  EXPECT_EQ(qor_pieces::find_section_by_key(sections, "B"), std::nullopt);
  // The empty key gets no special treatment: no section here has it, so it is a plain miss.
  EXPECT_EQ(qor_pieces::find_section_by_key(sections, ""), std::nullopt);
  const auto writing = sections.borrow_mut();
  EXPECT_THROW(qor_pieces::find_section_by_key(sections, "a"), qor::Panic);
}

TEST(SidebarRows, BadgeRowsPlaceClampAndDropUnlistedSections) {
  // "a" is listed twice, and its badges go to the first place, position 0.
  const std::vector<SectionValue> sections{SectionValue("a"), SectionValue("b"), SectionValue("a")};
  const double inf = std::numeric_limits<double>::infinity();
  // Seven items give six badges, since "z" is not a listed section. The order follows the items,
  // and repeated sections keep one badge per item.
  const std::vector<RowProgress> items{
      {SectionValue("b"), true, 1.5},  {SectionValue("a"), true, -0.2},
      {SectionValue("z"), true, 0.5},  {SectionValue("a"), true, std::nan("")},
      {SectionValue("b"), true, inf},  {SectionValue("b"), false, 7.0},
      {SectionValue("a"), true, 0.25},
  };
  const std::vector<RowBadge> badges = qor_pieces::badge_rows(items, sections);
  ASSERT_EQ(badges.size(), 6u);
  // A present value is clamped to the range 0 to 1: 1.5 becomes 1.0, and -0.2 below becomes 0.0.
  EXPECT_EQ(badges[0], (RowBadge{1, true, 1.0}));
  EXPECT_EQ(badges[1], (RowBadge{0, true, 0.0}));
  // This item's value is NaN, which would fail any comparison of whole badges, so position and
  // presence are checked one by one.
  EXPECT_EQ(badges[2].position, 0u);
  EXPECT_FALSE(badges[2].present);
  // A value that is not finite turns presence off and is passed on as it was.
  EXPECT_EQ(badges[3], (RowBadge{1, false, inf}));
  // An item that was not present to begin with keeps its 7.0 without clamping.
  EXPECT_EQ(badges[4], (RowBadge{1, false, 7.0}));
  EXPECT_EQ(badges[5], (RowBadge{0, true, 0.25}));
}

// The section lookups over the shared state that a nav's build makes.
class SectionLookup : public PiecesTest {
 protected:
  static qor_pieces::PageBuilder page(std::shared_ptr<std::vector<std::string>> built,
                                      std::string name) {
    // The name is recorded when the builder is called, not when it is made, so the list tells
    // which builders ran and in which order. The shared pointer keeps the list alive for as long
    // as a builder holds it.
    return qor::share_fn<qor_core::AnyPiece()>([built, name] {
      built->push_back(name);
      return qor_core::box_piece(TestLabel(name));
    });
  }
  std::shared_ptr<std::vector<std::string>> built = std::make_shared<std::vector<std::string>>();
};

TEST_F(SectionLookup, SectionIndexExpandsDynamicGroupsInPlaceAndRegistersTheirPages) {
  NavSectionState state;
  state.sections.emplace_back(NavSection(SectionValue("first"), "First"));
  const auto shown = qor_reactive::Signal<std::string>::create("3");
  // A group is stored as a function beside the plain sections, and its sections become known when
  // it is called.
  state.sections.emplace_back(qor::share_fn<std::vector<NavSection>()>([this, shown] {
    std::vector<NavSection> group;
    group.push_back(
        NavSection(SectionValue("dyn"), "Dynamic")
            .badge_text(qor_pieces::Source<std::string>::reactive([shown] { return shown.get(); }))
            .opens_group("g", std::string("Group"))
            .page_builder(page(built, "dynamic page")));
    // The empty badge text must come out as absent, as it does for the sidebar rows.
    group.push_back(NavSection(SectionValue("quiet"), "Quiet").badge_text(std::string()));
    return group;
  }));
  state.sections.emplace_back(NavSection(SectionValue("last"), "Last").icon_name("icon"));

  const SectionTable table = section_index(state);
  EXPECT_EQ(table.size(), 4u);
  // The group's two sections stand where the group was added, between the first and the last,
  // rather than at the end.
  EXPECT_EQ(table.titles, (std::vector<std::string>{"First", "Dynamic", "Quiet", "Last"}));
  EXPECT_EQ(table.badges, (Keys{{}, "3", {}, {}}));
  EXPECT_EQ(table.header_titles, (Keys{{}, "Group", {}, {}}));
  EXPECT_EQ(table.group_keys, (Keys{{}, "g", {}, {}}));
  EXPECT_EQ(table.icons, (Keys{{}, {}, {}, "icon"}));
  // Building the table has a side effect: the page builder of a dynamic section is registered
  // under its key, where section_by_key can find it.
  EXPECT_EQ(state.dynamic_pages.borrow()->count("dyn"), 1u);
  // A second pass over the same state gives four sections again; repeated expansion adds no
  // duplicates.
  EXPECT_EQ(section_index(state).size(), 4u);
}

TEST_F(SectionLookup, SectionByKeyTriesStaticDynamicFallbackThenAnEmptyPage) {
  NavSectionState state;
  // Each mutable borrow ends with its statement, so none is still held when the lookups below read
  // the maps.
  state.static_pages.borrow_mut()->emplace("both", page(built, "static both"));
  state.dynamic_pages.borrow_mut()->emplace("both", page(built, "dynamic both"));
  state.dynamic_pages.borrow_mut()->emplace("dyn", page(built, "dynamic"));

  EXPECT_TRUE(section_by_key(state, SectionValue("both")));
  EXPECT_TRUE(section_by_key(state, SectionValue("dyn")));
  // "both" is registered in each map, and only its static builder ran: the dynamic one is tried
  // when there is no static page.
  EXPECT_EQ(*built, (std::vector<std::string>{"static both", "dynamic"}));

  // Without a fallback, an unknown key builds one layout node and nothing else.
  const NodeId empty =
      qor_core::build_any(section_by_key(state, SectionValue("none")), root());
  EXPECT_EQ(child_count(empty), 0u);
  EXPECT_EQ(frame(empty).width, 0.0);
  // Still the two entries from before, so the unknown key ran neither registered builder.
  EXPECT_EQ(built->size(), 2u);

  state.fallback_page =
      qor::share_fn<qor_core::AnyPiece(const SectionValue&)>([this](const SectionValue& s) {
        // The fallback is handed the section that was asked for, so one function can serve any key
        // without a page of its own.
        built->push_back("fallback " + s.key());
        return qor_core::box_piece(TestLabel(s.key()));
      });
  EXPECT_TRUE(section_by_key(state, SectionValue("none")));
  EXPECT_EQ(built->back(), "fallback none");
}

TEST_F(SectionLookup, HasSectionAnswersOnlyForFlagByteOne) {
  NavSectionState state;
  state.sections.emplace_back(NavSection(SectionValue("plain"), "Plain"));
  state.sections.emplace_back(NavSection(SectionValue("listed"), "Listed").flag_byte(1));
  // A flag byte of 2 is not zero, yet it must answer no: the test is for equality with 1, not for
  // truth.
  state.sections.emplace_back(NavSection(SectionValue("two"), "Two").flag_byte(2));
  state.sections.emplace_back(qor::share_fn<std::vector<NavSection>()>([] {
    std::vector<NavSection> group;
    group.push_back(NavSection(SectionValue("dyn"), "Dyn").flag_byte(1));
    return group;
  }));
  EXPECT_FALSE(has_section(state, "plain"));
  EXPECT_TRUE(has_section(state, "listed"));
  EXPECT_FALSE(has_section(state, "two"));
  // Unlike section_title below, this lookup also looks inside dynamic groups.
  EXPECT_TRUE(has_section(state, "dyn"));
  EXPECT_FALSE(has_section(state, "Listed"));

  // The lookup hands back the title's source, which is absent when nothing is found, so it is
  // dereferenced before the text is read.
  EXPECT_EQ(section_title(state, "plain")->read(), "Plain");
  EXPECT_FALSE(section_title(state, "dyn"));  // dynamic groups are skipped
}

}  // namespace
}  // namespace qor_pieces_test::sidebar_rows_test
