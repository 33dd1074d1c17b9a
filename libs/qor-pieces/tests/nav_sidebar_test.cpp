// The drawn sidebars of a nav on the recording backend: the closures the list and tree ask (the
// selection and its tick, activation, header toggles, drag permission and the accepted drag),
// the open headers a collapsed set leaves, the two forms a nav build chooses, and one accepted
// drag on a nav menu reaching the application once.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nav/sidebar_forms.hpp"
#include "nav/sidebar_handlers.hpp"
#include "nav/sidebar_row_content.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor/hash.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/structure/sidebar_ids.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree_queries.hpp"

namespace qor_pieces_test::nav_sidebar_test {
namespace {

using qor_core::Cap;
using qor_core::SupportLevel;
using qor_core::TreeEvent;
using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::RegroupPlan;
using qor_pieces::ReorderSpec;
using qor_pieces::RowMobility;
using qor_pieces::SectionTable;
using qor_pieces::SectionValue;
using qor_pieces::SidebarHandles;
using qor_pieces::SidebarRow;
using Keys = std::set<std::string>;
using Texts = std::vector<std::string>;

// Rows: welcome 0, pinned 1 (fixed), the "Work" header of group g1 2, items 3, notes 4.
std::vector<SidebarRow> sidebar_rows() {
  // Four sections give five rows, because the items entry, with its header title and group key,
  // also yields a header row. From there on a row's position is one more than its section index:
  // items is section 2 but row 3.
  SectionTable table;
  table.push({.section = SectionValue("welcome"), .title = "Welcome"});
  table.push({.section = SectionValue("pinned"), .title = "Pinned"});
  table.push({.section = SectionValue("items"),
              .title = "Items",
              .header_title = "Work",
              .group_key = "g1"});
  table.push({.section = SectionValue("notes"), .title = "Notes"});
  return qor_pieces::build_sidebar_rows(std::move(table));
}

qor_pieces::MobilityFn pinned_is_fixed() {
  return qor::share_fn<RowMobility(const SectionValue&)>([](const SectionValue& section) {
    return section.key() == "pinned" ? RowMobility::Fixed : RowMobility::Movable;
  });
}

// Calls the sidebar's closures directly on a set of handles, without building a nav. The reorder,
// regroup and toggle callbacks write to one list, so a test sees which were called, with what and
// in which order.
class SidebarTest : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    // The signals are created under the owner, and the handles carry them along. The tests copy or
    // change the handles, but the copies still refer to the same signals.
    handles = qor_reactive::with_owner(owner, [this] {
      collapsed = qor_reactive::Signal<Keys>::create({});
      SidebarHandles h{
          .rows = qor_pieces::SidebarRowsSignal::create(sidebar_rows()),
          .selection = qor_reactive::Signal<SectionValue>::create(SectionValue("welcome")),
          .tick = qor_reactive::Trigger::create(),
          .collapsed_groups = qor_reactive::Binding<Keys>::from_signal(collapsed),
          .on_group_toggle = qor::share_fn<void(const std::string&, bool)>(
              [told = told](const std::string& group, bool open) {
                // The quotes keep the empty group key visible in the text, as in "toggle ''
                // false".
                told->push_back(fmt::format("toggle '{}' {}", group, open));
              }),
          .arrangement = ReorderSpec::reorder(
              pinned_is_fixed(), qor::share_fn<void(SectionValue, SectionValue)>(
                                     [told = told](SectionValue moved, SectionValue target) {
                                       told->push_back(moved.key() + ">" + target.key());
                                     })),
      };
      return h;
    });
  }
  // Replaces the reorder arrangement from SetUp, so it has to be called before the regroup
  // functions are tried.
  void regrouping() {
    handles.arrangement = ReorderSpec::regroup(
        pinned_is_fixed(), qor::share_fn<void(RegroupPlan)>([told = told](RegroupPlan plan) {
          // A dash stands for a missing group or for no row to go before, so that both show up in
          // the compared text.
          told->push_back(fmt::format("regroup {} to {} before {}", plan.moved.key(),
                                      plan.group.value_or("-"),
                                      plan.before ? plan.before->key() : "-"));
        }));
  }
  std::string selected() const { return handles.selection.get_untracked().key(); }

  qor_reactive::Signal<Keys> collapsed;
  std::shared_ptr<Texts> told = std::make_shared<Texts>();
  SidebarHandles handles;
};

TEST_F(SidebarTest, APickSelectsOnlyASectionRowAndAlwaysWakesTheListsSelection) {
  auto reads = std::make_shared<int>(0);
  auto positions = std::make_shared<std::vector<std::uint64_t>>();
  qor_reactive::with_owner(owner, [&] {
    // The effect stands in for a list that asks for its selected positions. It runs again when
    // something it has read changes, and the counter tells how often.
    qor_reactive::Effect::create([h = handles, reads, positions] {
      *positions = qor_pieces::sidebar_selected_positions(h);
      ++*reads;
    });
  });
  settle();
  ASSERT_EQ(*positions, std::vector<std::uint64_t>{0});
  auto heard = std::make_shared<Texts>();
  // The observer is set after the first settle, so it hears the picks alone. It is global and is
  // therefore removed at the end of the test.
  qor_core::set_nav_observer(qor::share_fn<void(std::string_view, std::optional<std::string_view>)>(
      [heard](std::string_view text, std::optional<std::string_view> label) {
        heard->push_back(fmt::format("{} {}", text, label.value_or("-")));
      }));

  // The cases run in order on the same selection. The last one finds "notes" already selected, and
  // its key lacks the "item:" prefix, so it matches no row.
  struct Case {
    std::string key;
    std::string selected;
  } const cases[] = {
      {"header:g1", "welcome"},  // a header: the list shows the selection it had
      {"item:gone", "welcome"},  // no row has the key
      {"item:notes", "notes"},
      {"notes", "notes"},  // a section key is not a row key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const int before = *reads;
    qor_pieces::sidebar_select(handles, c.key);
    settle();
    EXPECT_EQ(selected(), c.selected);
    // Each pick causes exactly one more run. For a header or an unknown key the selection is
    // unchanged, so the wake-up has to come from elsewhere. For "item:notes" the new selection and
    // the wake-up share one run.
    EXPECT_EQ(*reads, before + 1);
  }
  EXPECT_EQ(*positions, std::vector<std::uint64_t>{4});
  // One entry for four picks: those that selected nothing new were not reported.
  EXPECT_EQ(*heard, Texts{"notes Notes"});
  qor_core::set_nav_observer(nullptr);
}

TEST_F(SidebarTest, TheSelectionIsThePositionOfItsSectionRowAndAlwaysOneTreeKey) {
  struct Case {
    std::string section;
    std::vector<std::uint64_t> positions;
  } const cases[] = {
      {"welcome", {0}},
      {"items", {3}},  // the header row counts
      {"gone", {}},    // no row while the rows are rebuilt
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    handles.selection.set(SectionValue(c.section));
    // The position is looked up among the rows, but the key is formed from the section itself.
    // "gone" therefore has no position and still gives "item:gone".
    EXPECT_EQ(qor_pieces::sidebar_selected_positions(handles), c.positions);
    EXPECT_EQ(qor_pieces::sidebar_selected_keys(handles), Texts{"item:" + c.section});
  }
  // A header row is labelled with its group's title, and a key without a row gives an empty text.
  EXPECT_EQ(qor_pieces::sidebar_row_label(handles, "header:g1"), "Work");
  EXPECT_EQ(qor_pieces::sidebar_row_label(handles, "item:gone"), "");
}

TEST_F(SidebarTest, ActivationSelectsTheFirstSectionRowInRowOrder) {
  struct Case {
    Texts keys;
    std::string selected;
  } const cases[] = {
      {{"header:g1", "item:items"}, "items"},
      {{"header:g1"}, "welcome"},
      {{"item:gone"}, "welcome"},
      {{}, "welcome"},
      {{"item:notes", "item:items"}, "items"},  // rows decide the order, not the keys
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(c.keys, ", ")));
    // Each case starts from "welcome", so finding it again means that nothing was selected.
    handles.selection.set(SectionValue("welcome"));
    // For the keys notes and items the answer is items, since row 3 comes before row 4. Headers
    // and unknown keys are passed over.
    qor_pieces::sidebar_activate(handles, c.keys);
    EXPECT_EQ(selected(), c.selected);
  }
}

TEST_F(SidebarTest, HeaderTogglesKeepTheCollapsedGroupsAndTellTheApplication) {
  // The steps build on each other: the collapsed set left by one is the start of the next.
  struct Step {
    std::string key;
    bool open;
    Keys collapsed;
  } const steps[] = {
      {"header:g1", false, {"g1"}},
      {"header:g1", false, {"g1"}},    // closing twice keeps one entry
      {"item:items", false, {"g1"}},   // a section row is no header
      {"header:", false, {"", "g1"}},  // the empty group key
      {"header:g1", true, {""}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    // The group key is what follows "header:" in the row key, so "header:" alone names the group
    // with the empty key.
    qor_pieces::sidebar_header_toggled(handles, step.key, step.open);
    EXPECT_EQ(collapsed.get_untracked(), step.collapsed);
  }
  // Four entries for five steps: the section row is not reported, but closing a closed group is,
  // although the set stays the same.
  EXPECT_EQ(*told, (Texts{"toggle 'g1' false", "toggle 'g1' false", "toggle '' false",
                          "toggle 'g1' true"}));
}

TEST_F(SidebarTest, AReorderIsRefusedPastTheEndAndAcrossAHeaderOrAFixedRow) {
  // Both numbers are row positions from 0 to 4, headers included, so 5 is the first one past the
  // end.
  struct Case {
    std::uint64_t from, to;
    bool refused;
    Texts applied;
  } const cases[] = {
      {3, 4, false, {"items>notes"}},
      {4, 3, false, {"notes>items"}},
      {3, 3, false, {}},  // put back where it was
      {3, 5, true, {}},
      {9, 3, true, {}},  // past the end
      {0, 3, true, {}},  // the header and the fixed row lie between
      {2, 3, true, {}},  // the header itself
      {0, 1, true, {}},  // the fixed row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.from, c.to));
    EXPECT_EQ(qor_pieces::sidebar_reorder_refused(handles, c.from, c.to), c.refused);
    told->clear();
    // The callback gets the moved section and the one at the target position: 4 to 3 gives
    // "notes>items". Moving a row onto itself is allowed but calls nothing.
    if (!c.refused) qor_pieces::sidebar_apply_reorder(handles, c.from, c.to);
    EXPECT_EQ(*told, c.applied);
  }
  // Applying does not ask the rules again, but a header at either end moves nothing.
  told->clear();
  qor_pieces::sidebar_apply_reorder(handles, 2, 3);
  // Row 7 does not exist, so this call has no target section and must leave the callback alone
  // too.
  qor_pieces::sidebar_apply_reorder(handles, 3, 7);
  EXPECT_TRUE(told->empty());
}

TEST_F(SidebarTest, ARegroupAnsweredNoChangeIsAllowedAndAppliedAsNothing) {
  regrouping();
  // Row 4 dropped at row 3 is notes taking the place of items. That spot is under the "Work"
  // header, so the plan names group g1 and items as the row to go before.
  struct Case {
    std::uint64_t from, to;
    bool refused;
    Texts applied;
  } const cases[] = {
      {3, 3, false, {}},                                    // no change
      {4, 3, false, {"regroup notes to g1 before items"}},  // a plan
      {2, 3, true, {}},                                     // a header does not move
      {3, 9, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.from, c.to));
    EXPECT_EQ(qor_pieces::sidebar_regroup_refused(handles, c.from, c.to), c.refused);
    told->clear();
    // Unlike in the reorder test, refused moves are applied here as well, which shows that
    // applying one by itself does nothing.
    qor_pieces::sidebar_apply_regroup(handles, c.from, c.to);
    EXPECT_EQ(*told, c.applied);
  }
}

TEST(SidebarHeaders, CollapsedGroupsLeaveTheirHeadersOutOfTheOpenSet) {
  // These rows get an id and nothing else, so what sets them apart in this test is the form of the
  // id.
  const auto header = [](std::string id) {
    SidebarRow row;
    row.id = std::move(id);
    return row;
  };
  std::vector<SidebarRow> rows = {header("header:g1"), header("header:"), header("header:g2"),
                                  header("hdr"),       header("head:x"),  header("header:x")};
  rows.push_back(sidebar_rows()[0]);  // a section row is never a header
  // A header is closed when the text after "header:" is in the set: "g1" and the empty key match.
  // "hdr" stays open because its id lacks the prefix, and "header:x" stays open because its group
  // key is "x", not the whole id.
  EXPECT_EQ(qor_pieces::open_header_keys(rows, {"g1", "", "hdr", "header:x"}),
            (Keys{"head:x", "header:g2", "header:x"}));
  // With nothing collapsed the six headers are all open, and the section row is still left out.
  EXPECT_EQ(qor_pieces::open_header_keys(rows, {}),
            (Keys{"hdr", "head:x", "header:", "header:g1", "header:g2", "header:x"}));
}

// Supplies what the content of one row needs: the row as a signal, a progress function, and a
// count of the widgets created.
class SidebarRowContent : public NavPiecesTest {
 protected:
  qor_reactive::Signal<SidebarRow> row_signal(std::optional<std::string> icon) {
    // Row 3 is the items row. Its icon is replaced, so a case can choose a row with or without a
    // leading icon.
    SidebarRow row = sidebar_rows()[3];  // items
    row.icon = std::move(icon);
    return qor_reactive::with_owner(
        owner, [&] { return qor_reactive::Signal<SidebarRow>::create(std::move(row)); });
  }
  static qor_pieces::RowProgressFn items_of(std::vector<qor_pieces::RowProgress> items) {
    return qor::share_fn<std::vector<qor_pieces::RowProgress>()>([items] { return items; });
  }
  std::size_t created(std::string_view kind) const {
    std::size_t n = 0;
    // The count covers the calls recorded since the last clear, so a test clears them before it
    // builds.
    for (const std::string& line : calls_starting("create ")) n += line.ends_with(kind) ? 1 : 0;
    return n;
  }
};

TEST_F(SidebarRowContent, TheRowsProgressIsTheFirstItemOfItsSection) {
  using qor_pieces::RowProgress;
  const auto item = [](std::string key, bool present, double fraction) {
    return RowProgress{SectionValue(std::move(key)), present, fraction};
  };
  // The flag has three answers: none when no item applies to the row, false when the item has no
  // fraction, and true when it has one.
  struct Case {
    const char* name;
    bool header;
    qor_pieces::RowProgressFn items;
    std::optional<bool> flag;
    double fraction;
  } const cases[] = {
      {"no items", false, nullptr, std::nullopt, 0.0},
      {"a header row", true, items_of({item("items", true, 0.5)}), std::nullopt, 0.0},
      {"another section", false, items_of({item("notes", true, 0.5)}), std::nullopt, 0.0},
      {"a fraction", false, items_of({item("items", true, 0.25)}), true, 0.25},
      {"no fraction", false, items_of({item("items", false, 0.7)}), false, 0.0},
      {"the first wins", false, items_of({item("items", false, 0), item("items", true, 1)}), false,
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = row_signal("star");
    // The header row replaces the items row in the same signal, so the item for "items" no longer
    // applies.
    if (c.header) row.set(sidebar_rows()[2]);
    EXPECT_EQ(qor_pieces::row_progress_flag(row, c.items), c.flag);
    // When the item has no fraction its number is ignored: 0.7 reads as 0.0. The expected values
    // are exact in binary, so plain equality is enough.
    EXPECT_EQ(qor_pieces::row_progress_fraction(row, c.items), c.fraction);
  }
}

TEST_F(SidebarRowContent, ARingShowsOverALeadingIconOnlyWhileTheItemHasAFraction) {
  using qor_pieces::RowProgress;
  // The image follows the icon and the canvas needs both an icon and a fraction. A row without a
  // leading icon therefore creates neither, even at 0.25.
  struct Case {
    const char* name;
    std::optional<std::string> icon;
    std::vector<RowProgress> items;
    std::size_t images, canvases;
  } const cases[] = {
      {"a fraction", "star", {{SectionValue("items"), true, 0.25}}, 1, 1},
      {"no fraction: an empty frame", "star", {{SectionValue("items"), false, 0}}, 1, 0},
      {"no item", "star", {}, 1, 0},
      {"no leading icon", std::nullopt, {{SectionValue("items"), true, 0.25}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier case's calls are dropped, so the counts belong to this build alone.
    clear_calls();
    build(qor_pieces::decorate(
        qor_pieces::sidebar_row_content(row_signal(c.icon), items_of(c.items))));
    settle();
    EXPECT_EQ(created("qor.image"), c.images);
    EXPECT_EQ(created("qor.canvas"), c.canvases);
  }
}

TEST(SidebarRowKeys, TheTreeHashesARowKeyWithItsEndByte) {
  // The number is fixed on purpose: the tree addresses its rows by this hash, so a change in how a
  // key is hashed shows up here first.
  EXPECT_EQ(qor::row_key("item:items"), 15092699792303703201ULL);
  // The colon inside the row key is escaped as %3A, while the one after "sidebar" stays, so the
  // two parts of the id remain distinct.
  EXPECT_EQ(qor_pieces::sidebar_row_id("item:items").text, "sidebar:item%3Aitems");
}

// A nav over sections welcome, items and notes, items opening group g1 ("Work").
class NavSidebarForms : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    use_gtk_nav_answers();
    // The tree capabilities are set after the GTK answers, so these values hold. A test that needs
    // others changes them before it builds.
    script().capabilities[Cap::Tree] = SupportLevel::Supported;
    script().capabilities[Cap::TreeSections] = SupportLevel::Supported;
    qor_reactive::with_owner(owner, [this] {
      selection = qor_reactive::Signal<SectionValue>::create(SectionValue("welcome"));
      collapsed = qor_reactive::Signal<Keys>::create({"g1"});
      items_title = qor_reactive::Signal<std::string>::create("Items");
    });
  }
  Nav nav() {
    Nav n(selection);
    n.routable = false;
    return std::move(n).with_sections({
        NavSection(SectionValue("welcome"), "Welcome"),
        NavSection(SectionValue("items"), "Items").opens_group("g1", std::string("Work")),
        NavSection(SectionValue("notes"), "Notes"),
    });
  }
  // Has the same three sections as nav(), but they come from a function, so a title can change
  // after the nav is built.
  Nav renaming_nav() {
    Nav n(selection);
    n.routable = false;
    return std::move(n).dynamic_sections(
        qor::share_fn<std::vector<NavSection>()>([title = items_title] {
          std::vector<NavSection> out;
          out.push_back(NavSection(SectionValue("welcome"), "Welcome"));
          // The title is read with get(), which makes the function depend on the signal: setting
          // items_title brings the sections up again with the new text.
          out.push_back(NavSection(SectionValue("items"), title.get())
                            .opens_group("g1", std::string("Work")));
          out.push_back(NavSection(SectionValue("notes"), "Notes"));
          return out;
        }));
  }
  // No rule for single rows is given here, so what limits a move in these tests is the header.
  ReorderSpec reorder() {
    return ReorderSpec::reorder(nullptr, qor::share_fn<void(SectionValue, SectionValue)>(
                                             [told = told](SectionValue a, SectionValue b) {
                                               told->push_back(a.key() + ">" + b.key());
                                             }));
  }
  static NodeId by_id(const std::string& id) { return node_with_id(id).value(); }

  qor_reactive::Signal<SectionValue> selection;
  qor_reactive::Signal<Keys> collapsed;
  qor_reactive::Signal<std::string> items_title;
  std::shared_ptr<Texts> told = std::make_shared<Texts>();
};

TEST_F(NavSidebarForms, CollapsedGroupsGiveATreeWhoseHeadersAndSelectionFollowTheNav) {
  Nav n = renaming_nav();
  n.collapsed_groups = qor_reactive::Binding<Keys>::from_signal(collapsed);
  n.on_group_toggle = qor::share_fn<void(const std::string&, bool)>(
      [told = told](const std::string& group, bool open) {
        told->push_back(fmt::format("toggle {} {}", group, open));
      });
  build(std::move(n));
  settle();
  const NodeId tree = by_id("nav_sections");
  EXPECT_EQ(kind_of(tree), "qor.tree");
  // The source is kept for the whole test. Its functions are asked again after each change and
  // must give the current state, not the one at build.
  const qor_core::SharedTreeSource source = qor_core::tree_source_of(tree).value();
  // The tree knows its rows by the hash of their row key, so events and questions use this number
  // instead of a position.
  const std::uint64_t header = qor::row_key("header:g1");
  EXPECT_FALSE((*source->is_expanded)(header));
  EXPECT_EQ((*source->label_text)(qor::row_key("item:items")), "Items");

  // The user opens the group: the application's set and callback hear of it.
  dispatch(tree, TreeEvent::RowExpanded{header, true});
  settle();
  EXPECT_TRUE(collapsed.get_untracked().empty());
  EXPECT_EQ(*told, Texts{"toggle g1 true"});
  EXPECT_TRUE((*source->is_expanded)(header));
  // The application closes it again: the tree follows.
  clear_calls();
  collapsed.set({"g1"});
  settle();
  EXPECT_FALSE((*source->is_expanded)(header));
  // One change of the set sends one expand update. The calls recorded while the user opened the
  // group were cleared before.
  EXPECT_EQ(calls_starting("update " + name(tree) + " qor.tree expand").size(), 1U);

  // Rows activated in the view: headers are passed over.
  dispatch(tree, TreeEvent::SelectionChanged{{header}});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "welcome");
  // The header comes first in the event and is skipped, so the section row after it decides.
  dispatch(tree, TreeEvent::SelectionChanged{{header, qor::row_key("item:items")}});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "items");

  // A rename reaches the rows; a realised row carries the sidebar's keyed id.
  items_title.set("Things");
  settle();
  // The row key is made from the section and not from its title, so the same hash finds the
  // renamed row.
  EXPECT_EQ((*source->label_text)(qor::row_key("item:items")), "Things");
  // The recording backend draws no rows by itself. The test plays the view and asks for one row,
  // and the row's node is looked up after that.
  const qor_core::GRef<GObject> item = qor_testing::RecordingBackend::make_widget("item");
  (*views().trees.at(name(tree)).realize_row)(qor::row_key("item:items"), item.get());
  EXPECT_TRUE(node_with_id("sidebar:item%3Aitems").has_value());
}

TEST_F(NavSidebarForms, OnAFlatTreeASelectionInsideAClosedGroupOpensIt) {
  // With limited tree support the same nav gets a list under the same id, in which a closed
  // group's rows are absent from the count.
  script().capabilities[Cap::Tree] = SupportLevel::SupportedWithLimits;
  script().capabilities[Cap::TreeSections] = SupportLevel::SupportedWithLimits;
  Nav n = nav();
  n.collapsed_groups = qor_reactive::Binding<Keys>::from_signal(collapsed);
  build(std::move(n));
  settle();
  const NodeId list = by_id("nav_sections");
  EXPECT_EQ(kind_of(list), "qor.list");
  const auto rows = [&] {
    // The source is fetched anew for each count, so the answer does not depend on whether the list
    // has been given another one.
    const qor_core::SharedListSource source = qor_core::with_tree([&](qor_core::Tree& t) {
                                                return qor_core::TreeLists(t).list_source(list);
                                              }).value();
    return (*source->row_count)();
  };
  EXPECT_EQ(rows(), 2U);  // welcome and the closed header

  // Notes lies in the closed group g1. Selecting it takes g1 out of the application's set, and the
  // rows grow from two to four.
  selection.set(SectionValue("notes"));
  settle();
  EXPECT_EQ(rows(), 4U);
  EXPECT_TRUE(collapsed.get_untracked().empty());
  const Calls selects = calls_starting("update " + name(list) + " qor.list select");
  // Without a recorded call there would be no last element to read, so this has to stop the test.
  ASSERT_FALSE(selects.empty());
  // Notes is at position 3 once the group is open: welcome 0, the header 1, items 2 and notes 3.
  // The last select must use the position among the opened rows.
  EXPECT_EQ(selects.back(), "update " + name(list) + " qor.list select [3]");

  // No section selected: nothing opens or closes.
  collapsed.set({"g1"});
  settle();
  ASSERT_EQ(rows(), 2U);
  // No row belongs to "gone", so there is no group to open and the closed one has to stay in the
  // set.
  selection.set(SectionValue("gone"));
  settle();
  EXPECT_EQ(rows(), 2U);
  EXPECT_EQ(collapsed.get_untracked(), Keys{"g1"});
}

TEST_F(NavSidebarForms, AnArrangementTheMenuCannotCarryGivesADraggableList) {
  Nav n = nav();
  n.reorder = reorder();
  build(std::move(n));
  settle();
  const NodeId list = by_id("nav_reorder_list");
  EXPECT_EQ(kind_of(list), "qor.list");
  // The sidebar has the same element id in both forms, so the absence of a menu is checked
  // separately from the kind of the node.
  EXPECT_FALSE(last_created("qor.nav_menu").has_value());

  // Rows: welcome 0, the header 1, items 2, notes 3.
  const qor_core::GRef<GObject> cell = qor_testing::RecordingBackend::make_widget("cell");
  (*views().lists.at(name(list)).bind_row)(2, cell.get());
  settle();
  EXPECT_TRUE(node_with_id("sidebar:item%3Aitems").has_value());

  // Picking the header keeps the selection; picking a section row selects it.
  dispatch(list, TreeEvent::Selected{1});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "welcome");
  // Position 3 counts the header, so it means notes, the third section.
  dispatch(list, TreeEvent::Selected{3});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "notes");

  // One accepted drag reaches the application once; one across the header not at all.
  const auto moved = qor_core::script_list_reorder(list, 2, 3);
  // The answer to the drag is kept and the effects run before the callback is checked, so a second
  // report that came late would be seen too.
  settle();
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*told, Texts{"items>notes"});
  told->clear();
  // Welcome at 0 would have to pass the header at 1 to reach 2, so the guard refuses and the
  // callback hears nothing.
  EXPECT_FALSE(qor_core::script_list_reorder(list, 0, 2).ok());
  settle();
  EXPECT_TRUE(told->empty());
}

TEST_F(NavSidebarForms, OneAcceptedMenuDragReachesTheApplicationOnce) {
  // This capability makes the difference to the draggable list: the same nav and the same
  // arrangement now give a menu, under the same id.
  script().capabilities[Cap::NavReorder] = SupportLevel::Supported;
  Nav n = nav();
  n.reorder = reorder();
  build(std::move(n));
  settle();
  const NodeId menu = by_id("nav_reorder_list");
  EXPECT_EQ(kind_of(menu), "qor.nav_menu");

  // A drag: the guard hears display positions (the header counted), then the menu's row event
  // the section indexes of the same move.
  ASSERT_TRUE(qor_core::script_list_reorder(menu, 2, 3).ok());
  // Display rows 2 and 3 have one header above them, so they are sections 1 and 2. Guard and event
  // describe one drag and may lead to one entry.
  dispatch(menu, TreeEvent::RowMoved{1, 2});
  settle();
  EXPECT_EQ(*told, Texts{"items>notes"});

  // A row event no guard saw is applied by itself.
  told->clear();
  // The same event again is applied in full, so the accepted drag from before must have been used
  // up by its first event and cannot swallow this one.
  dispatch(menu, TreeEvent::RowMoved{1, 2});
  settle();
  EXPECT_EQ(*told, Texts{"items>notes"});
}

TEST_F(NavSidebarForms, OneAcceptedMenuRegroupReachesTheApplicationOnce) {
  script().capabilities[Cap::NavReorder] = SupportLevel::Supported;
  Nav n = nav();
  n.reorder = ReorderSpec::regroup(
      nullptr, qor::share_fn<void(RegroupPlan)>([told = told](RegroupPlan plan) {
        told->push_back(fmt::format("{} to {} before {}", plan.moved.key(),
                                    plan.group.value_or("-"),
                                    plan.before ? plan.before->key() : "-"));
      }));
  build(std::move(n));
  settle();
  const NodeId menu = by_id("nav_reorder_list");
  EXPECT_EQ(kind_of(menu), "qor.nav_menu");

  // A drag: the guard hears display positions (notes at 3 put back at 2, under the "Work"
  // header), then the menu's regroup event the section indexes of the same drop.
  ASSERT_TRUE(qor_core::script_list_reorder(menu, 3, 2).ok());
  // As sections, notes is 2 and items is 1, each one less than its display position. The plan
  // heard by the application must be the same as the guard's, and it must arrive once.
  dispatch(menu, TreeEvent::RegroupRequested{std::uint64_t{1}, 2, 1});
  settle();
  EXPECT_EQ(*told, Texts{"notes to g1 before items"});

  // A regroup event no guard saw is applied by itself; a drop the guard refuses records nothing.
  told->clear();
  // Display row 1 is the "Work" header. Had this refused drop been remembered, the event that
  // follows could be taken for its second half and be lost.
  EXPECT_FALSE(qor_core::script_list_reorder(menu, 1, 2).ok()) << "a header does not move";
  dispatch(menu, TreeEvent::RegroupRequested{std::uint64_t{1}, 2, 1});
  settle();
  EXPECT_EQ(*told, Texts{"notes to g1 before items"});
}

}  // namespace
}  // namespace qor_pieces_test::nav_sidebar_test
