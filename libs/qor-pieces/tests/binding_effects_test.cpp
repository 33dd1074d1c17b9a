/*
 * Checks when the binding helpers send an update and when they stay silent: at the first run, on
 * equal values, on NaN, on a change of variant type and after the node is gone. The tests write to
 * signals, settle, and count either the updates logged for one label node or the values handed to
 * the callback.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::binding_effects_test {
namespace {

using qor_pieces::Source;

// Builds the label and then clears the log, so the counts leave out whatever the build itself
// recorded.
class BindingEffects : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    node = TestLabel("x").build(root());
    clear_calls();
  }
  // The updates the node's widget received.
  std::size_t updates() const { return calls_starting("update " + name(node) + " ").size(); }
  // A label update carrying `text`, as every effect here sends.
  static qor_core::LabelUpdate text_update(std::string text) {
    return qor_core::LabelUpdate{qor_core::LabelUpdate::Text{std::move(text)}};
  }

  NodeId node;
};

TEST_F(BindingEffects, ShapeAAppliesAtOnceThenOnlyRealChanges) {
  auto enabled = qor_reactive::Signal<bool>::create(false);
  std::vector<bool> sent;
  qor_pieces::bind_node_flag(Source<bool>::reactive([enabled] { return enabled.get(); }), node,
                             [&](bool on) {
                               sent.push_back(on);
                               return text_update(on ? "on" : "off");
                             });
  EXPECT_EQ(updates(), 1U) << "a false flag at build applies at once";
  enabled.set(false);
  settle();
  EXPECT_EQ(updates(), 1U) << "false again makes no tree call";
  // Starting from false, these three values differ from their predecessors, so they add three
  // updates to the first one: 1 + 3 = 4.
  for (bool value : {true, false, true}) {
    enabled.set(value);
    settle();
  }
  EXPECT_EQ(updates(), 4U);
  EXPECT_EQ(sent, (std::vector<bool>{false, true, false, true}));
}

// The callback would send an empty text if it ran, so a count of 0 shows that a fixed flag is not
// even applied once. Showing it is left to the build.
TEST_F(BindingEffects, AFixedFlagBindsNothing) {
  qor_pieces::bind_node_flag(Source<bool>(true), node, [](bool) { return text_update(""); });
  settle();
  EXPECT_EQ(updates(), 0U);
}

class Watchers : public BindingEffects {
 protected:
  // Watches `value` through a closure that also reads `tick`, so a write to `tick` re-runs it
  // with the same value.
  void watch(std::optional<double> previous) {
    qor_pieces::watch_property(Source<double>::reactive([this] {
                                 tick.get();
                                 return value.get();
                               }),
                               previous, [this](double v) { sent.push_back(v); });
  }
  void rerun() {
    // The counter goes up by one, so the write is a real change, and the untracked read adds no
    // dependency.
    tick.set(tick.get_untracked() + 1);
    settle();
  }
  qor_reactive::Signal<int> tick = qor_reactive::Signal<int>::create(0);
  qor_reactive::Signal<double> value = qor_reactive::Signal<double>::create(0.5);
  std::vector<double> sent;
};

// NaN compares unequal to everything, itself included. The first run differs from the seed 0.5 and
// both reruns differ from the NaN before them, which makes three sends.
TEST_F(Watchers, ANaNCountsAsAChangeOnEveryRun) {
  value.set(std::numeric_limits<double>::quiet_NaN());
  watch(0.5);
  rerun();
  rerun();
  ASSERT_EQ(sent.size(), 3U);
  for (double v : sent) EXPECT_TRUE(std::isnan(v));
}

TEST_F(Watchers, EqualValuesSendOnceAndASeededValueNotAtAll) {
  watch(0.5);
  EXPECT_TRUE(sent.empty()) << "the build showed this value";
  value.set(0.25);
  settle();
  rerun();
  value.set(-0.0);
  settle();
  value.set(0.0);  // +0 equals -0
  settle();
  // Comparing doubles cannot tell -0.0 from 0.0, so it is the length of two that proves the last
  // write sent nothing.
  EXPECT_EQ(sent, (std::vector<double>{0.25, -0.0}));
}

// Without a previous value there is nothing to compare with, so 0.5 goes out at the first run; the
// rerun reads 0.5 again and adds nothing.
TEST_F(Watchers, AnUnsetPreviousValueSendsAtTheFirstRun) {
  watch(std::nullopt);
  rerun();
  EXPECT_EQ(sent, (std::vector<double>{0.5}));
}

TEST_F(Watchers, AWatcherOfARemovedNodeRunsOnWithoutError) {
  auto text = qor_reactive::Signal<std::string>::create("a");
  // Seeded with "a", the text the signal holds, so the change to "b" is the first update counted.
  qor_pieces::watch_node_update(
      Source<std::string>::reactive([text] { return text.get(); }), node,
      std::optional<std::string>("a"), [](const std::string& t) { return text_update(t); }, true);
  text.set("b");
  settle();
  EXPECT_EQ(updates(), 1U);
  // Detaching the node leaves the signal alive, so the writes of "c" and "d" still happen; the
  // count has to stay at 1.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(node); });
  settle();
  text.set("c");
  settle();
  text.set("d");
  settle();
  EXPECT_EQ(updates(), 1U) << "the tree ignores updates of a node that is gone";
}

// The row accessory (a text or a check-mark flag) and four insets, as list rows watch them.
using Accessory = std::variant<std::string, bool>;
using Insets = std::array<double, 4>;

// Variants holding different alternatives are unequal whatever their values, so going from the
// text to the flag counts as a change. The second write of true is equal again, which leaves one
// entry.
TEST_F(BindingEffects, AnAccessoryChangingFromATextToAFlagIsApplied) {
  auto accessory = qor_reactive::Signal<Accessory>::create(Accessory{std::string("1")});
  std::vector<Accessory> applied;
  qor_pieces::watch_property(Source<Accessory>::reactive([accessory] { return accessory.get(); }),
                             std::optional<Accessory>(Accessory{std::string("1")}),
                             [&](const Accessory& a) { applied.push_back(a); });
  accessory.set(Accessory{std::string("1")});
  settle();
  EXPECT_TRUE(applied.empty()) << "the same text applies nothing";
  accessory.set(Accessory{true});
  settle();
  accessory.set(Accessory{true});
  settle();
  EXPECT_EQ(applied, (std::vector<Accessory>{Accessory{true}}));
}

// Arrays compare element by element, so a single NaN makes the insets unequal even to an identical
// copy. The equal insets at the start apply nothing, and the three NaN writes apply three times.
TEST_F(BindingEffects, InsetsHoldingANaNAreAppliedOnEveryRun) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto insets = qor_reactive::Signal<Insets>::create(Insets{5, 12, 5, 12});
  int applied = 0;
  qor_pieces::watch_property(Source<Insets>::reactive([insets] { return insets.get(); }),
                             std::optional<Insets>(Insets{5, 12, 5, 12}),
                             [&](const Insets&) { ++applied; });
  insets.set(Insets{5, 12, 5, 12});
  settle();
  EXPECT_EQ(applied, 0);
  for (int run = 0; run < 3; ++run) {
    insets.set(Insets{5, nan, 5, 12});
    settle();
  }
  EXPECT_EQ(applied, 3);
}

}  // namespace
}  // namespace qor_pieces_test::binding_effects_test
