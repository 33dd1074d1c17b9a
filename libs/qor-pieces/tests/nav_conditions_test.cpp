// The navigation view's conditions through real `Show` pieces: the side-by-side and compact
// content rules by mode and window width, the section-state indicator over a fake navigation
// state, and the sidebar row ids.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/image/check_mark.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/structure/nav_content_rules.hpp"
#include "qor_pieces/structure/section_state.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_pieces/structure/sidebar_ids.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/counting_layout.hpp"

namespace qor_pieces_test::nav_conditions_test {
namespace {

using qor_core::AnyPiece;
using qor_pieces::Show;
using Shown = std::set<std::string>;
using P = qor_core::NavPresentation;

constexpr double kTallEnough = 500;  // height class 1

class NavConditions : public LeavesTest {
 protected:
  // A label that is in `shown` from its build until its branch's owner is disposed.
  AnyPiece noting(std::string text) {
    return qor_pieces::decorate(TestLabel(text))
        .push_inner(qor_pieces::NodeModifier([this, text](NodeId) { note_built(text); }))
        .into_any();
  }
  void note_built(const std::string& text) {
    built.push_back(text);
    shown.insert(text);
    qor_reactive::on_cleanup([this, text] { shown.erase(text); });
  }

  // The section content as the navigation view lays it out, each rule counted when it runs.
  void build_content(qor_pieces::NavModeSignal mode, NodeId window) {
    Show::Condition wide = counted(qor_pieces::wide_content_rule(mode, window));
    Show::Condition compact = counted(qor_pieces::compact_content_rule(mode, window));
    build(Show::of(
        [wide] { return (*wide)(); }, [this] { return noting("side by side"); },
        [this, compact] {
          return qor_pieces::decorate(Show::of([compact] { return (*compact)(); },
                                               [this] { return noting("compact then"); },
                                               [this] { return noting("compact otherwise"); }))
              .push_inner(qor_pieces::NodeModifier([this](NodeId) { note_built("compact"); }))
              .into_any();
        }));
  }
  Show::Condition counted(Show::Condition rule) {
    return qor::share_fn<bool()>([this, rule] {
      ++rule_runs;
      return (*rule)();
    });
  }
  // A node of its own stands for each case's main window, so each starts unmeasured.
  NodeId new_window() {
    return qor_core::add_layout_node(root(), std::make_shared<const qor_core::FirstChildLayout>(),
                                     {}, 0);
  }
  static void resize(NodeId window, double width, double height = kTallEnough) {
    const qor_core::SizeClass size = qor_core::size_class_for(width, height);
    qor_core::set_size_class(window, size.height, size.width);
  }

  std::vector<std::string> built;
  Shown shown;
  int rule_runs = 0;
};

const Shown kSideBySide{"side by side"};
const Shown kCompactThen{"compact", "compact then"};
const Shown kCompactOtherwise{"compact", "compact otherwise"};

TEST_F(NavConditions, ModeAndWindowWidthChooseTheArrangement) {
  struct Case {
    P mode;
    std::optional<double> width;  // none: the window has not reported a size
    Shown expected;
  };
  const Case cases[] = {
      {P::SideBySide, std::nullopt, kSideBySide},
      {P::SideBySide, 599, kSideBySide},
      {P::SideBySide, 600, kSideBySide},
      {P::SideBySide, 1600, kSideBySide},
      {P::Stacked, std::nullopt, kCompactOtherwise},
      {P::Stacked, 599, kCompactOtherwise},
      {P::Stacked, 600, kCompactOtherwise},
      {P::Stacked, 1600, kCompactOtherwise},
      {P::Tabs, std::nullopt, kCompactThen},
      {P::Tabs, 599, kCompactThen},
      {P::Tabs, 600, kSideBySide},
      {P::Tabs, 1600, kSideBySide},
      {P::MediumTabs, std::nullopt, kCompactThen},
      {P::MediumTabs, 0, kCompactThen},
      {P::MediumTabs, 599, kCompactThen},
      {P::MediumTabs, 600, kSideBySide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " width "
                                    << (c.width ? std::to_string(*c.width) : "none"));
    const NodeId window = new_window();
    if (c.width) resize(window, *c.width);
    qor_reactive::dispose_owner(owner);
    owner = qor_reactive::create_child_owner();
    shown.clear();
    build_content(qor_pieces::NavModeSignal::create(c.mode), window);
    EXPECT_EQ(shown, c.expected);
  }
}

TEST_F(NavConditions, AResizeWithinTheWideClassSwapsNothingAndANarrowOneBuildsCompactAnew) {
  const NodeId window = new_window();
  resize(window, 700);
  build_content(qor_pieces::NavModeSignal::create(P::Tabs), window);
  EXPECT_EQ(shown, kSideBySide);

  // 800 by 1000 changes the height class only: the rules run again and keep their answers.
  built.clear();
  const int runs = rule_runs;
  resize(window, 800, 1000);
  settle();
  EXPECT_GT(rule_runs, runs);
  EXPECT_TRUE(built.empty());
  EXPECT_EQ(shown, kSideBySide);

  resize(window, 500, 1000);
  settle();
  EXPECT_EQ(built.size(), 2U);
  EXPECT_EQ(Shown(built.begin(), built.end()), kCompactThen);
  EXPECT_EQ(shown, kCompactThen);

  // Wide again: a new side-by-side arrangement.
  built.clear();
  resize(window, 700, 1000);
  settle();
  EXPECT_EQ(built, (std::vector<std::string>{"side by side"}));
}

TEST_F(NavConditions, ModeChangesAreFollowed) {
  const NodeId window = new_window();
  resize(window, 700);
  auto mode = qor_pieces::NavModeSignal::create(P::SideBySide);
  build_content(mode, window);
  EXPECT_EQ(shown, kSideBySide);
  mode.set(P::Stacked);
  settle();
  EXPECT_EQ(shown, kCompactOtherwise);
  mode.set(P::Tabs);
  settle();
  EXPECT_EQ(shown, kSideBySide);
  resize(window, 400);
  settle();
  EXPECT_EQ(shown, kCompactThen);
  mode.set(P::Stacked);
  settle();
  EXPECT_EQ(shown, kCompactOtherwise);
}

// A stand-in for the navigation view: the selected section (255 for none) and the state entries
// of the sections; the record answers as the navigation view does.
struct FakeNav {
  static constexpr std::uint8_t kNone = 255;
  qor_reactive::Signal<std::uint8_t> selected = qor_reactive::Signal<std::uint8_t>::create(kNone);
  qor_reactive::Signal<std::map<std::uint8_t, std::uint8_t>> entries =
      qor_reactive::Signal<std::map<std::uint8_t, std::uint8_t>>::create({});

  qor_pieces::SectionState record() const {
    auto record = std::make_shared<qor_pieces::SectionStateRecord>();
    record->selected_state = qor::share_fn<std::uint8_t()>([s = selected, e = entries] {
      const std::uint8_t section = s.get();
      if (section == kNone) return qor_pieces::kSectionNoState;
      const auto all = e.get();
      const auto entry = all.find(section);
      return entry == all.end() ? qor_pieces::kSectionNoState : entry->second;
    });
    return record;
  }
};

class SectionIndicator : public NavConditions {
 protected:
  // The node the recording backend created last of `kind`, if any.
  std::optional<NodeId> created(std::string_view kind) {
    std::optional<NodeId> found;
    for (const std::string& line : calls_starting("create ")) {
      unsigned index = 0;
      unsigned version = 0;
      char got[64] = {};
      if (std::sscanf(line.c_str(), "create %uv%u %63s", &index, &version, got) == 3 &&
          kind == got) {
        found = NodeId{version, index};
      }
    }
    return found;
  }
  bool attached(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).contains(node); });
  }
  // The size of the frame around `node`.
  qor_core::Size frame_size(NodeId node) {
    const qor_core::Rect r = frame(*parent(node));
    return {r.width, r.height};
  }
};

TEST_F(SectionIndicator, TheSelectedSectionsStateChoosesSpinnerCanvasOrNothing) {
  FakeNav nav;
  auto draws = std::make_shared<int>(0);
  build(TestLabel("section").overlay(
      qor_pieces::section_state_indicator(nav.record(),
                                          qor::share_fn<void(qor_pieces::DrawContext&)>(
                                              [draws](qor_pieces::DrawContext&) { ++*draws; })),
      qor_pieces::Alignment::Center));
  EXPECT_FALSE(created("qor.progress") || created("qor.canvas")) << "nothing selected";

  nav.entries.set({{1, 0}, {2, 1}, {3, 2}});
  nav.selected.set(1);
  settle();
  const std::optional<NodeId> spinner = created("qor.progress");
  ASSERT_TRUE(spinner.has_value());
  EXPECT_EQ(frame_size(*spinner), (qor_core::Size{20, 20}));
  ASSERT_EQ(seen().progress.size(), 1U);
  EXPECT_FALSE(seen().progress[0].fraction.has_value()) << "indeterminate";
  EXPECT_TRUE(seen().progress[0].spinning);

  nav.selected.set(2);
  settle();
  const std::optional<NodeId> canvas = created("qor.canvas");
  ASSERT_TRUE(canvas.has_value());
  EXPECT_EQ(frame_size(*canvas), (qor_core::Size{20, 20}));
  EXPECT_GT(*draws, 0);
  EXPECT_FALSE(attached(*spinner));

  // The done section's state going back to 0 swaps the canvas for a new spinner.
  nav.entries.set({{1, 0}, {2, 0}});
  settle();
  EXPECT_FALSE(attached(*canvas));
  ASSERT_TRUE(created("qor.progress").has_value());
  EXPECT_NE(*created("qor.progress"), *spinner);

  for (std::uint8_t section : {std::uint8_t{3}, std::uint8_t{4}, FakeNav::kNone}) {
    SCOPED_TRACE(int{section});
    nav.selected.set(2);
    settle();
    const NodeId shown_spinner = *created("qor.progress");
    EXPECT_TRUE(attached(shown_spinner));
    nav.selected.set(section);  // state 2, no entry, nothing selected
    settle();
    EXPECT_FALSE(attached(shown_spinner));
  }
}

// The 20 by 20 spinner and the 16 by 16 check mark keep their size whatever their image asks, so
// a change inside them does not measure the row around them again.
TEST_F(SectionIndicator, SpinnerAndCheckMarkFramesAreFixedAndSpareTheirAncestors) {
  struct Case {
    const char* what;
    AnyPiece (*make)();
    double side;
  };
  const Case cases[] = {{"spinner", qor_pieces::state_spinner, 20},
                        {"check mark", qor_pieces::check_mark_image, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto counter = std::make_shared<qor_testing::CountingLayout>(
        std::make_shared<const qor_core::FirstChildLayout>());
    const NodeId holder = qor_core::add_layout_node(root(), counter, {}, 0);
    const NodeId framed = qor_core::build_any(c.make(), holder);
    EXPECT_EQ(frame(framed), (qor_core::Rect{0, 0, c.side, c.side}));
    const int measured = counter->measures;
    qor_core::remeasure_and_relayout(*qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).first_child(framed); }));
    EXPECT_EQ(counter->measures, measured);
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(holder); });
  }
}

TEST(SidebarIds, KeysArePercentEncodedUnderTheDeclaredSidebarId) {
  EXPECT_EQ(qor_pieces::sidebar_row_id("a b").text, "sidebar:a%20b");
  EXPECT_EQ(qor_pieces::sidebar_row_id("items").text, "sidebar:items");
  EXPECT_EQ(qor_pieces::sidebar_row_id("Ünï/~.-_").text, "sidebar:%C3%9Cn%C3%AF%2F~.-_");
  EXPECT_EQ(qor_pieces::sidebar_row_id("x").decl, &qor_pieces::kSidebarRowIdDecl);
  // The declaration is the one the pieces contribute to the program's table.
  const auto declared = qor_pieces::element_id_declarations();
  EXPECT_NE(std::find(declared.begin(), declared.end(), &qor_pieces::kSidebarRowIdDecl),
            declared.end());
  EXPECT_TRUE(qor_pieces::kSidebarRowIdDecl.keyed);
}

}  // namespace
}  // namespace qor_pieces_test::nav_conditions_test
