/*
 * Exercises the rules for reaching the tree installed on a thread: one borrow at a time, closures
 * queued during a borrow run once it ends, and replacing or tearing down the tree frees its
 * widgets. The TreeAccessWithTree cases use the tree that the HeadlessApp fixture provides, while
 * the plain cases start without one or install their own and then clear the thread state. Refusals
 * arrive as qor::Panic, which panic_message turns into text that a case can compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/dark_mode.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_testing/headless_app.hpp"
#include "tree/image_support.hpp"

namespace tree_access_test {
namespace {

using qor_core::Tree;

// Only qor::Panic is caught, so another exception type escapes and fails the test. A body that
// returns normally gives "no panic", which makes a missing panic readable in the mismatch.
std::string panic_message(const std::function<void()>& body) {
  try {
    body();
  } catch (const qor::Panic& panic) {
    return panic.what();
  }
  return "no panic";
}

// Both forms of access share the one called flag: with_tree panics, try_with_tree answers an empty
// optional, and neither may run its closure.
TEST(TreeAccess, WithoutAnInstalledTreeNothingRuns) {
  EXPECT_FALSE(qor_core::tree_available());
  bool called = false;
  EXPECT_EQ(panic_message([&] { qor_core::with_tree([&](Tree&) { called = true; }); }),
            "qor: no tree installed on this thread");
  EXPECT_FALSE(qor_core::try_with_tree([&](Tree&) { called = true; }).has_value());
  EXPECT_FALSE(called);
  EXPECT_FALSE(qor_core::tree_available());
}

class TreeAccessWithTree : public qor_testing::HeadlessApp {};

TEST_F(TreeAccessWithTree, NestedUseIsRefusedAndTheTreeIsAvailableDuringACall) {
  EXPECT_TRUE(qor_core::tree_available());
  // Starts at 7 so that the empty optional checked below can only come from the refused inner
  // call.
  std::optional<int> inner = 7;
  std::string nested;
  bool available_inside = false;
  qor_core::with_tree([&](Tree&) {
    available_inside = qor_core::tree_available();
    inner = qor_core::try_with_tree([](Tree&) { return 1; });
    nested = panic_message([] { qor_core::with_tree([](Tree&) {}); });
  });
  EXPECT_TRUE(available_inside);
  EXPECT_FALSE(inner.has_value());
  EXPECT_EQ(nested, "already borrowed");
  // The refused inner borrows must not leave the tree marked as in use, so a later call gets
  // through and counts no children under the root.
  EXPECT_EQ(
      qor_core::try_with_tree([](Tree& tree) {
        return qor_core::TreeStructure(tree).child_count(qor_core::TreeStructure(tree).root());
      }),
      std::optional<std::size_t>(0));
}

TEST_F(TreeAccessWithTree, APanicInsideTheCallReleasesTheTree) {
  EXPECT_EQ(panic_message([] { qor_core::with_tree([](Tree&) { qor::panic("boom"); }); }), "boom");
  // Had unwinding kept the borrow, this call would panic with "already borrowed" instead of
  // returning the root's id.
  EXPECT_EQ(qor_core::with_tree([](Tree& tree) { return qor_core::TreeStructure(tree).root(); }),
            (qor_core::NodeId{1, 1}));
}

TEST_F(TreeAccessWithTree, DeferredClosuresThatDeferMoreAllRunBeforeWithTreeReturns) {
  std::vector<std::string> ran;
  qor_core::with_tree([&](Tree&) {
    // The tree is borrowed here, so this closure waits in the same queue as the deferred ones. The
    // queue goes from first, second to second, third once "first" has run, and "third" then adds
    // "fourth" behind itself.
    qor_core::run_when_tree_free([&] {
      ran.push_back("first");
      qor_core::defer_until_flushed([&] {
        ran.push_back("third");
        qor_core::defer_until_flushed([&] { ran.push_back("fourth"); });
      });
    });
    qor_core::defer_until_flushed([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

TEST_F(TreeAccessWithTree, RunWhenTreeFreeRunsAtOnceWhileTheTreeIsFree) {
  bool ran = false;
  qor_core::run_when_tree_free([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(TreeAccessWithTree, APanickingDeferredClosureLosesNoneOfTheOthers) {
  std::vector<std::string> ran;
  std::string message = panic_message([&] {
    qor_core::with_tree([&](Tree&) {
      // The panic comes second in the queue: "a" has run by then, and "b" and "c" must stay queued
      // when the panic leaves with_tree.
      qor_core::defer_until_flushed([&] { ran.push_back("a"); });
      qor_core::defer_until_flushed([] { qor::panic("deferred failed"); });
      qor_core::defer_until_flushed([&] { ran.push_back("b"); });
      qor_core::defer_until_flushed([&] { ran.push_back("c"); });
    });
  });
  EXPECT_EQ(message, "deferred failed");
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
  // Queued after the failure, so it runs after the survivors.
  qor_core::defer_until_flushed([&] { ran.push_back("d"); });
  // Drains what the panic left behind. The list below also shows that "a" is not run a second
  // time.
  qor_core::run_deferred_tree_tasks();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(TreeAccessWithTree, ASecondInstallDropsTheFirstTree) {
  qor_core::with_tree([](Tree& tree) {
    qor_core::TreeStructure(tree).create_node("qor.label", qor_core::LabelProps{"x"}, nullptr, {},
                                              true, false, {});
  });
  // The root's widget and the label's make two.
  EXPECT_EQ(qor_testing::RecordingBackend::live_widgets(), 2U);
  // The replacement brings a single root widget, so a count of one afterwards means both widgets
  // of the first tree were freed.
  qor_core::install_tree(std::make_unique<Tree>(std::make_unique<qor_testing::RecordingBackend>(),
                                                qor_testing::RecordingBackend::make_widget("1v1"),
                                                10, 10));
  EXPECT_EQ(qor_testing::RecordingBackend::live_widgets(), 1U);
}

TEST_F(TreeAccessWithTree, WindowScopeIsRestoredAlsoWhenTheBuildPanics) {
  qor_core::NodeId window{3, 9};
  qor_core::NodeId seen =
      qor_core::with_window_scope(window, [] { return qor_core::tree_state().window_scope; });
  EXPECT_EQ(seen, window);
  EXPECT_EQ(panic_message([&] { qor_core::with_window_scope(window, [] { qor::panic("x"); }); }),
            "x");
  // Reads the scope after the panicking build, which must have put the default id back while
  // unwinding.
  EXPECT_EQ(qor_core::tree_state().window_scope, qor_core::NodeId{});
}

}  // namespace
}  // namespace tree_access_test

namespace tree_access_test {
namespace {

TEST_F(TreeAccessWithTree, TheDarkModeSignalAsksTheTreeOnce) {
  // Set before the first signal is asked for, because the answer is fetched once and then shared
  // by later callers.
  script().dark = true;
  auto first = qor_core::dark_mode_signal();
  auto second = qor_core::dark_mode_signal();
  EXPECT_TRUE(first.get_untracked());
  EXPECT_EQ(first.key, second.key);
  EXPECT_EQ(calls(), (std::vector<std::string>{"is-dark"}));
}

TEST(TreeAccess, ATreeIsUnavailableOnceTheThreadStateIsGone) {
  qor_core::install_tree(std::make_unique<Tree>(std::make_unique<qor_testing::RecordingBackend>(),
                                                qor_testing::RecordingBackend::make_widget("1v1"),
                                                10, 10));
  EXPECT_TRUE(qor_core::tree_available());
  // Destroys the installed tree along with the thread state, so the live widget count drops to
  // zero without a replacement being installed.
  qor::teardown_thread_state();
  EXPECT_FALSE(qor_core::tree_available());
  EXPECT_EQ(qor_testing::RecordingBackend::live_widgets(), 0U);
  // Comes last so that the torn-down state does not carry over to later tests on this thread.
  qor::reset_thread_state_for_tests();
}

TEST(TreeAccess, InstallingATreeRecordsWhatItsBackendCanDoWithImages) {
  auto backend = std::make_unique<qor_testing::RecordingBackend>();
  // Filled in before the install, since install_tree asks the backend for its capabilities right
  // then.
  backend->script()->capabilities = {
      {qor_core::Cap::CanvasBitmap, qor_core::SupportLevel::SupportedWithLimits},
      {qor_core::Cap::CanvasPdf, qor_core::SupportLevel::Unsupported}};
  // Taken before the move below, after which backend is null and its log can no longer be reached
  // through it.
  auto calls = backend->log();
  qor_core::install_tree(std::make_unique<Tree>(
      std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 10, 10));
  EXPECT_EQ(*calls, (std::vector<std::string>{"capability 67", "capability 68", "formats"}));
  EXPECT_EQ(qor_core::image_format_support(), (qor_core::ImageFormatSupport{true, false, true}));
  EXPECT_EQ(calls->size(), 3U);  // stored: not asked again
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace tree_access_test
