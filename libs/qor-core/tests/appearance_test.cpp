// Appearance values: text direction of locale tags, the reduce-motion override, dark mode and
// the search node of the active window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout_settings_state.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/signal.hpp"
#include "services/appearance_state.hpp"
#include "tree_test_support.hpp"

namespace appearance_test {
namespace {

TEST(Appearance, RightToLeftLanguagesByTheirTag) {
  // The language part before "-" or "_" must match as a whole, in either letter case: "FA" and
  // "he-IL" count, but "arab" does not, although it starts with "ar". In "-ar" the language part
  // is empty, so the tag is not right-to-left.
  const struct {
    std::string_view tag;
    bool rtl;
  } cases[] = {{"ar_EG", true}, {"he-IL", true},  {"FA", true}, {"ur", true},
               {"arab", false}, {"en_US", false}, {"", false},  {"-ar", false}};
  for (const auto& c : cases) EXPECT_EQ(qor_core::is_rtl_language(c.tag), c.rtl) << c.tag;
}

TEST(Appearance, OnlyExactlyOneForcesReducedMotion) {
  // Either value is enough on its own, but only as exactly "1": "yes", "true" and "1 " with its
  // trailing blank force nothing.
  const struct {
    std::optional<std::string_view> test_fast, reduce;
    bool forced;
  } cases[] = {{std::nullopt, "1", true}, {std::nullopt, "yes", false},
               {"1", std::nullopt, true}, {std::nullopt, std::nullopt, false},
               {"0", "true", false},      {"1 ", std::nullopt, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(qor_core::reduce_motion_forced(c.test_fast, c.reduce), c.forced)
        << c.test_fast.value_or("-") << " " << c.reduce.value_or("-");
  }
}

class AppearanceOnTree : public qor_core_test::TreeFixture {};

TEST_F(AppearanceOnTree, DarkModeFollowsTheTreesAnswer) {
  EXPECT_FALSE(qor_core::is_dark_mode());
  script().dark = true;
  // The scripted answer reaches is_dark_mode() only through a refresh, because the value is
  // cached.
  qor_core::refresh_dark_mode();
  EXPECT_TRUE(qor_core::is_dark_mode());
  script().reduced_motion = true;
  qor_core::refresh_reduce_motion();
  EXPECT_TRUE(qor_core::reduce_motion());
}

TEST_F(AppearanceOnTree, TheTreeInUseLeavesTheCachedAppearanceAlone) {
  ASSERT_FALSE(qor_core::is_dark_mode());
  script().dark = true;
  script().reduced_motion = true;
  // The refreshes run inside the tree callback, so they cannot ask the tree and must keep the
  // cached values instead of failing or storing a default.
  tree([](qor_core::Tree&) {
    qor_core::refresh_dark_mode();
    qor_core::refresh_reduce_motion();
  });
  EXPECT_FALSE(qor_core::is_dark_mode()) << "no answer while the tree is in use";
  // Reads the cached field itself, because reduce_motion() may be forced to true by the
  // environment.
  EXPECT_FALSE(qor_core::layout_settings().borrow()->reduce_motion);
  qor_core::refresh_dark_mode();
  EXPECT_TRUE(qor_core::is_dark_mode());
}

TEST_F(AppearanceOnTree, TheReduceMotionSignalFollowsEachRefresh) {
  // A forced setting would hide the scripted changes, so the false expectations below could not
  // hold.
  if (qor_core::reduce_motion()) GTEST_SKIP() << "reduced motion is forced in this environment";
  const qor_reactive::Signal<bool> signal = qor_core::reduce_motion_signal();
  EXPECT_FALSE(signal.get_untracked());
  script().reduced_motion = true;
  qor_core::refresh_reduce_motion();
  EXPECT_TRUE(signal.get_untracked());
  EXPECT_TRUE(qor_core::reduce_motion_signal().get_untracked()) << "one signal per thread";
  script().reduced_motion = false;
  qor_core::refresh_reduce_motion();
  EXPECT_FALSE(signal.get_untracked());
}

TEST_F(AppearanceOnTree, FocusingTheSearchAsksTheActiveWindowsNewestSearchNode) {
  const qor_core::NodeId older = native("qor.text_field");
  const qor_core::NodeId newer = native("qor.text_field");
  // Creating the two fields already made backend calls; they are dropped so that the checks below
  // see only the focus request.
  clear_calls();
  qor_core::apply_current_window_entry();
  EXPECT_TRUE(calls().empty()) << "no search node: nothing to focus";
  qor_core::register_search_node(older);
  qor_core::register_search_node(newer);
  auto focus_requests = std::make_shared<int>(0);
  // The hook sees each update sent to the backend and counts those that are a SearchPatch holding
  // Focus. The counter is shared with the closure, so it lives as long as the hook does.
  script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
      [focus_requests](std::string_view, qor::AnyRef update) {
        // Null when the update carries another type of patch, which is then not counted.
        const auto* patch = update.get_if<qor_core::SearchPatch>();
        if (patch != nullptr &&
            std::holds_alternative<qor_core::SearchPatch::Focus>(patch->change)) {
          ++*focus_requests;
        }
      });
  clear_calls();
  qor_core::apply_current_window_entry();
  script().on_update = nullptr;
  EXPECT_EQ(*focus_requests, 1) << "the focus request is the search patch's Focus";
  ASSERT_EQ(calls().size(), 1U);
  // The one call must name the native handle of newer: of two search nodes in a window, the one
  // registered last gets the focus.
  EXPECT_TRUE(calls()[0].starts_with("update " +
                                     qor_testing::RecordingBackend::name_of(
                                         tree([&](qor_core::Tree& t) {
                                           return *qor_core::TreeStructure(t).native_handle(newer);
                                         }).get())))
      << calls()[0];
}

TEST_F(AppearanceOnTree, ScriptedTypingSetsTheTextThenReportsTheChange) {
  const qor_core::NodeId field = native("qor.text_field");
  std::vector<std::string> seen;
  tree([&](qor_core::Tree& t) {
    // The handler refers to the local seen list, so it must not be called after this test body
    // ends.
    qor_core::TreeHandlers(t).add_handler(
        field,
        qor::share_fn<void(const qor_core::TreeEvent&)>([&](const qor_core::TreeEvent& event) {
          if (const auto* text = event.get_if<qor_core::TreeEvent::TextChanged>()) {
            seen.push_back(text->text);
          }
        }));
  });
  clear_calls();
  qor_core::script_type_text(field, "hello");
  EXPECT_EQ(seen, std::vector<std::string>{"hello"});
  // The node's own text must change too, not just the text carried by the event.
  EXPECT_EQ(tree([&](qor_core::Tree& t) {
              return qor_core::TreeStructure(t).node_snapshot(field)->text;
            }),
            "hello");
  ASSERT_FALSE(calls().empty());
  EXPECT_TRUE(calls()[0].starts_with("update ")) << "the text is set before the event goes out";
}

TEST_F(AppearanceOnTree, ASearchNodeBelongsToOneWindow) {
  const qor_core::NodeId search = native("qor.text_field");
  const qor_core::NodeId other_window = plain();
  qor_core::register_search_node(search);
  EXPECT_EQ(qor_core::window_entry_for_current(), search);
  // From here until the pop, other_window is the current window, so registering the same node
  // again moves it there rather than listing it twice.
  qor_core::push_window_scope(other_window, other_window, nullptr, qor_core::ToolbarPane::Window);
  qor_core::register_search_node(search);
  qor_core::pop_window_scope();
  EXPECT_EQ(qor_core::window_entry_for_current(), std::nullopt) << "moved to the other window";
  // Called while the first window is current, yet it removes the node from the other window's
  // entry: unregistering goes by node, not by current window. An entry left behind would keep
  // search_nodes from being empty.
  qor_core::unregister_search_node(search);
  EXPECT_TRUE(qor_core::appearance_state().borrow()->search_nodes.empty());
}

}  // namespace
}  // namespace appearance_test
