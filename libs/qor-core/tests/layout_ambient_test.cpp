/*
 * Checks the per-window record of surroundings (size class, safe area), the layout direction, and
 * when a change of them leads to a layout. The tests raise the tree's layout flag, make a change,
 * and then look whether a commit has cleared the flag. A measured size class and the one in effect
 * are kept apart, so that a forced class can hide measurements until it is lifted.
 */
#include <gtest/gtest.h>

#include "layout/layout_commit.hpp"
#include "layout/layout_settings_state.hpp"
#include "qor/panic.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/scoped_env.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace qor_core::layout_ambient_test {
namespace {

constexpr SizeClass kUnknown{};

class Ambients : public qor_core_test::TreeFixture {
 protected:
  // Raises the tree's layout flag; a commit clears it.
  void want_layout() {
    tree([](Tree& t) { qor_core::TreeLayout(t).request_layout(); });
  }
  // Reads the flag and starts no layout. It is also true when nothing was requested, so it proves
  // a commit only after want_layout().
  bool laid_out() {
    return tree([](Tree& t) { return !tree_data(t).needs_layout; });
  }
};

TEST_F(Ambients, AFirstRequestIsUnknown) {
  const Ambient a = ambient_for_window(root());
  EXPECT_EQ(a.size_class.get_untracked().height, 255);
  EXPECT_EQ(a.size_class.get_untracked().width, 255);
  EXPECT_EQ(a.measured_size_class.get_untracked(), kUnknown);
  EXPECT_FALSE(a.size_class_forced.get_untracked());
  EXPECT_EQ(ambient_for_window(root()).size_class, a.size_class) << "one record per window";
  EXPECT_EQ(current_size_class(), kUnknown);
}

TEST_F(Ambients, ResizingWithinAClassWritesOnlyTheMeasuredClass) {
  const NodeId w = root();
  set_size_class(w, 1, 1);
  EXPECT_EQ(read_size_class_untracked(w), (SizeClass{1, 1}));
  EXPECT_TRUE(laid_out());

  want_layout();
  set_size_class(w, 1, 1);
  EXPECT_FALSE(laid_out()) << "same class: no layout";
  // The flag raised above is still up; the change from {1, 1} to {2, 4} is what commits the layout
  // and clears it.
  set_size_class(w, 2, 4);
  EXPECT_TRUE(laid_out());
  EXPECT_EQ(current_size_class(), (SizeClass{2, 4}));
}

// While {0, 0} is forced, the measurement {2, 4} lands in the measured class alone and causes no
// layout. Clearing copies it into the class in effect, and that change commits the layout.
TEST_F(Ambients, AForcedClassHoldsUntilCleared) {
  const NodeId w = root();
  force_size_class(0, 0);
  EXPECT_EQ(read_size_class_untracked(w), (SizeClass{0, 0}));

  want_layout();
  set_size_class(w, 2, 4);
  const Ambient a = ambient_for_window(w);
  EXPECT_EQ(a.size_class.get_untracked(), (SizeClass{0, 0}));
  EXPECT_EQ(a.measured_size_class.get_untracked(), (SizeClass{2, 4}));
  EXPECT_FALSE(laid_out());

  clear_forced_size_class();
  EXPECT_EQ(a.size_class.get_untracked(), (SizeClass{2, 4}));
  EXPECT_FALSE(a.size_class_forced.get_untracked());
  EXPECT_TRUE(laid_out());
}

// There is no measured class to fall back to, so {1, 2} stays in effect and, with nothing changed,
// the layout flag stays up.
TEST_F(Ambients, ClearingBeforeAnyMeasurementKeepsTheForcedClass) {
  force_size_class(1, 2);
  want_layout();
  clear_forced_size_class();
  EXPECT_EQ(read_size_class_untracked(root()), (SizeClass{1, 2}));
  EXPECT_FALSE(laid_out());
}

TEST_F(Ambients, SafeAreaTopFromTheEnvironment) {
  const struct {
    const char* text;
    double top;
  } cases[] = {{"24", 24}, {"abc", 0}, {"nan", 0}, {"inf", 0}, {"-8", 0}};
  NodeId window{1, 100};
  for (const auto& c : cases) {
    qor_testing::ScopedEnv env("QOR_SAFE_AREA_TOP", c.text);
    EXPECT_EQ(ambient_for_window(window).safe_area.get_untracked().top, c.top) << c.text;
    // A window keeps its record once made, so each text needs a new window to be read at all.
    ++window.index;
  }
}

TEST_F(Ambients, AnOverrideWinsForOneRecordOnly) {
  qor_testing::ScopedEnv env("QOR_SAFE_AREA_TOP", "24");
  // Must come before the first request for the root window: the record made next uses up the
  // override, and the one after it reads 24 from the environment again.
  set_safe_area_override({.top = 47});
  EXPECT_EQ(ambient_for_window(root()).safe_area.get_untracked().top, 47);
  EXPECT_EQ(ambient_for_window(NodeId{1, 99}).safe_area.get_untracked().top, 24);
  // Unlike the override, this replaces the insets in a record that already exists.
  set_window_insets(root(), {.top = 12});
  EXPECT_EQ(ambient_for_window(root()).safe_area.get_untracked().top, 12);
}

TEST_F(Ambients, WithoutATree) {
  install_tree(nullptr);
  EXPECT_EQ(current_size_class(), kUnknown);
  EXPECT_THROW(force_size_class(1, 1), qor::Panic);
  EXPECT_THROW(clear_forced_size_class(), qor::Panic);
}

TEST_F(Ambients, LayoutCommitsAtTheEndOfEveryDrainRound) {
  install_layout_commit();
  // Installing twice must leave one hook, which the count below confirms.
  install_layout_commit();
  EXPECT_EQ(qor_reactive::runtime_info().turn_end_persistent, 1U);
  want_layout();
  qor_reactive::drain_effects();
  EXPECT_TRUE(laid_out());
  EXPECT_EQ(tree([](Tree& t) {
              return qor_core::TreeLayout(t).frame(qor_core::TreeStructure(t).root());
            }),
            (Rect{0, 0, 800, 600}));
}

}  // namespace
}  // namespace qor_core::layout_ambient_test

namespace qor_core::layout_ambient_test {
namespace {

TEST_F(Ambients, LayoutDirectionFromTheLocaleOnce) {
  const struct {
    std::optional<std::string_view> locale;
    bool rtl;
  } cases[] = {{"ar_EG.UTF-8", true}, {"he", true}, {"fr-FR", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    // Putting the field back to 2 makes is_rtl() consult the locale afresh; otherwise the first
    // case's answer would hold for the rest.
    layout_settings().borrow_mut()->layout_direction = 2;
    qor_testing::ScopedEnv env("QOR_LOCALE", c.locale);
    EXPECT_EQ(is_rtl(), c.rtl) << c.locale.value_or("<unset>");
    // Names a locale of the opposite direction, so a second lookup would flip the answer.
    qor_testing::ScopedEnv later("QOR_LOCALE", c.rtl ? "en" : "ar");
    EXPECT_EQ(is_rtl(), c.rtl) << "decided once";
  }
  // The last case left the direction at left-to-right, so an explicit setting must replace a
  // decision already made.
  set_layout_direction(true);
  EXPECT_TRUE(is_rtl());
}

}  // namespace
}  // namespace qor_core::layout_ambient_test
