/*
 * Pins down when two menus or two lists of canvas items count as equal. The tests build a value,
 * change a single detail in a copy and expect the comparison to notice, at the top level as well
 * as deep inside nested entries. Numbers follow the usual floating-point rules, so NaN differs
 * from itself and the two zeros are equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qor_pieces/equality.hpp"

namespace qor_pieces::equality_test {
namespace {

using namespace qor_core;

// Fills in a command, a shortcut and an icon, so that a test can change one of them and know that
// the rest still matches. The checked state is left unset.
MenuItem action(std::string label) {
  menu::Action a;
  a.label = std::move(label);
  a.command = 7;
  a.shortcut = MenuShortcut{"s", true, false, false, false};
  a.icon = MenuIcon{std::string("document-save")};
  return MenuItem{a};
}

MenuItem submenu(std::string label, std::vector<MenuItem> entries) {
  return MenuItem{menu::Submenu{std::move(label), std::move(entries), std::nullopt}};
}

const MenuItem kSeparator{menu::Separator{}};

TEST(MenuEquality, Entries) {
  EXPECT_TRUE(kSeparator.eq(kSeparator));
  EXPECT_FALSE(kSeparator.eq(MenuItem{menu::Action{}}));  // not even an empty action
  EXPECT_TRUE(action("Save").eq(action("Save")));
  EXPECT_FALSE(action("Save").eq(action("save")));

  MenuItem shifted = action("Save");
  std::get<menu::Action>(shifted.entry).shortcut->shift = 1;
  EXPECT_FALSE(shifted.eq(action("Save")));

  MenuItem symbol = action("Save");
  // The icon now holds a number instead of a name, so the two sides hold different alternatives
  // and cannot match.
  std::get<menu::Action>(symbol.entry).icon = MenuIcon{std::uint8_t{6}};
  EXPECT_FALSE(symbol.eq(action("Save")));

  MenuItem checked = action("Save");
  std::get<menu::Action>(checked.entry).checked = false;
  EXPECT_FALSE(checked.eq(action("Save")));  // unchecked differs from not checkable
}

// The leaf sits inside three submenus, so a difference in its label is found only if the
// comparison descends all the way. The role is then changed on the outermost submenu while
// everything below it stays the same.
TEST(MenuEquality, NestedSubmenus) {
  auto tree = [](std::string leaf) {
    return submenu("a", {submenu("b", {submenu("c", {action(std::move(leaf))})})});
  };
  EXPECT_TRUE(tree("x").eq(tree("x")));
  EXPECT_FALSE(tree("x").eq(tree("y")));
  MenuItem with_role = tree("x");
  std::get<menu::Submenu>(with_role.entry).role = qor_core::MenuBarRole::View;
  EXPECT_FALSE(with_role.eq(tree("x")));
}

TEST(MenuEquality, Lists) {
  const std::vector<MenuList> none;
  EXPECT_TRUE(menu_lists_eq(none, none));
  // The empty first list matches in all three values, so the differences lie in the second:
  // shorter has one entry instead of two, and other has an action with an empty label where the
  // separator was.
  const std::vector<MenuList> a = {{}, {action("A"), kSeparator}};
  EXPECT_TRUE(menu_lists_eq(a, a));
  const std::vector<MenuList> shorter = {{}, {action("A")}};
  EXPECT_FALSE(menu_lists_eq(a, shorter));
  const std::vector<MenuList> other = {{}, {action("A"), action("")}};
  EXPECT_FALSE(menu_lists_eq(a, other));
}

TEST(CanvasEquality, Numbers) {
  const double nan = std::nan("");
  const std::vector<CanvasItem> with_nan = {
      canvas::Fill{shape::Rect{nan, 0, 1, 1}, paint::Solid{}}};
  // Both arguments are the same object, so a shortcut by address or by bytes would wrongly answer
  // true.
  EXPECT_FALSE(canvas_items_eq(with_nan, with_nan));
  const std::vector<CanvasItem> plus = {canvas::Transform{1, 0, 0, 1, 0.0, 0}};
  // 0.0 and -0.0 differ in their sign bit but compare equal as numbers.
  const std::vector<CanvasItem> minus = {canvas::Transform{1, 0, 0, 1, -0.0, 0}};
  EXPECT_TRUE(canvas_items_eq(plus, minus));
  const std::vector<CanvasItem> empty;
  EXPECT_TRUE(canvas_items_eq(empty, empty));
}

TEST(CanvasEquality, EveryFieldCounts) {
  canvas::Text text;
  text.text = "t";
  canvas::Text bold = text;
  bold.font.weight = 6;
  StrokeStyle style;
  StrokeStyle dashed = style;
  dashed.dashes = {1};
  // Two rows hold equal items; the others differ in one respect, such as the alpha of a gradient
  // stop, 1 against 0.5. In the last row the extra point repeats the first, so only the length
  // tells the polylines apart.
  const struct {
    CanvasItem a, b;
    bool equal;
  } cases[] = {
      {canvas::Save{}, canvas::Save{}, true},
      {canvas::Save{}, canvas::Restore{}, false},
      {text, text, true},
      {text, bold, false},
      {canvas::Stroke{shape::Line{}, style, paint::Solid{}},
       canvas::Stroke{shape::Line{}, dashed, paint::Solid{}}, false},
      {canvas::Fill{shape::Path{{MoveTo{}, ClosePath{}}, false}, paint::Solid{}},
       canvas::Fill{shape::Path{{MoveTo{}, ClosePath{}}, true}, paint::Solid{}}, false},
      {canvas::Fill{shape::Path{{MoveTo{}}, false}, paint::Solid{}},
       canvas::Fill{shape::Path{{LineTo{}}, false}, paint::Solid{}}, false},
      {canvas::Fill{shape::Rect{}, paint::LinearGradient{{{0, Rgba{1, 0, 0, 1}}}, 0, 0, 1, 1}},
       canvas::Fill{shape::Rect{}, paint::LinearGradient{{{0, Rgba{1, 0, 0, 0.5}}}, 0, 0, 1, 1}},
       false},
      {canvas::Repeat{shape::Rect{}, {{1, 2}}, std::nullopt, paint::Solid{}},
       canvas::Repeat{shape::Rect{}, {{1, 2}}, style, paint::Solid{}}, false},
      {canvas::DrawImage{0, 0, 1, 1, 5, 1}, canvas::DrawImage{0, 0, 1, 1, 6, 1}, false},
      {canvas::Clip{shape::Polyline{{{0, 0}}}}, canvas::Clip{shape::Polyline{{{0, 0}, {0, 0}}}},
       false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // One-item lists make the list comparison answer for that item alone. The case number in the
    // message counts from 0.
    const std::vector<CanvasItem> a = {cases[i].a};
    const std::vector<CanvasItem> b = {cases[i].b};
    EXPECT_EQ(canvas_items_eq(a, b), cases[i].equal) << "case " << i;
  }
}

}  // namespace
}  // namespace qor_pieces::equality_test
