// The GLib posters on a headless main loop, the containment of posted tasks, the first poster
// staying installed, and posting from other threads while the loop runs.
#include "qor_core/posters.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/headless_app.hpp"

namespace posters_test {
namespace {

// Iterates the default main context until `done` or two seconds passed.
bool iterate_until(const std::function<bool()>& done) {
  // A steady clock keeps the limit at two seconds even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE makes the iteration return at once when nothing is ready. A blocking one could wait
    // past the deadline, since the limit is only checked between iterations.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The fixed part of the warning; a test appends the cause it expects.
constexpr std::string_view kContained =
    "WARN  qor_core: a posted main-thread task panicked and was contained — the app continues, "
    "but reactive/UI state may be inconsistent until the next interaction. Cause: ";

TEST(GlibPosters, APanickingTaskIsContainedAndTheNextTaskStillRuns) {
  ASSERT_TRUE(qor_core::install_glib_posters());
  qor_testing::CaptureLog log;
  std::vector<std::string> ran;
  qor_reactive::post_main_task([] { qor::panic("boom"); });
  // Not a qor::Panic, so the log can only give "unknown panic" as the cause.
  qor_reactive::post_main_task([] { throw 42; });
  // Posted before the last task but with a delay, so "next" is expected ahead of "delayed".
  qor_reactive::post_main_task_after(5, [&ran] { ran.push_back("delayed"); });
  qor_reactive::post_main_task([&ran] { ran.push_back("next"); });
  // Waits for both entries. If a panic had stopped the loop or dropped later tasks, this would run
  // into the time limit.
  ASSERT_TRUE(iterate_until([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"next", "delayed"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{std::string(kContained) + "boom",
                                                   std::string(kContained) + "unknown panic"}));
}

// Counts the tasks it is given and drops them without running them. The count is shared with the
// test because the poster itself is handed over on installation.
class RecordingPoster final : public qor_reactive::MainPoster {
 public:
  explicit RecordingPoster(std::shared_ptr<int> posted) : posted_(std::move(posted)) {}
  void post(qor_reactive::MainTask) override { ++*posted_; }

 private:
  std::shared_ptr<int> posted_;
};

TEST(GlibPosters, ASecondInstallationKeepsTheFirstPoster) {
  auto posted = std::make_shared<int>(0);
  ASSERT_TRUE(qor_reactive::install_main_poster(std::make_unique<RecordingPoster>(posted)));
  // A poster is already there, so the installation is refused and must not replace it.
  EXPECT_FALSE(qor_core::install_glib_posters());
  qor_reactive::post_main_task([] {});
  EXPECT_EQ(*posted, 1);
  // The task reached the first poster only: nothing was queued on the GLib main context.
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST(GlibPosters, OtherThreadsPostWhileTheLoopRuns) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 200;
  // Without a poster the task is refused and the answer is false, which is how the threads below
  // would notice a failed post.
  EXPECT_FALSE(qor_reactive::try_post_main_task([] {}));
  ASSERT_TRUE(qor_core::install_glib_posters());
  std::atomic<int> ran{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPostsEach; ++i) {
        // Each task owns a heap object made on the posting thread, so ownership crosses threads
        // together with the call.
        auto counted = std::make_shared<int>(i);
        if (!qor_reactive::try_post_main_task([&ran, counted] { ran.fetch_add(1); })) {
          refused.fetch_add(1);
        }
      }
    });
  }
  // This thread runs the loop while the others post, until 4 * 200 = 800 tasks have run. The
  // result is stored rather than asserted, because leaving the test before the joins would destroy
  // running threads and end the process.
  const bool all_ran = iterate_until([&] { return ran.load() == kThreads * kPostsEach; });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(all_ran);
  EXPECT_EQ(refused.load(), 0);
}

TEST(GlibPosters, AWriteSchedulesTheDrainOnTheMainLoop) {
  ASSERT_TRUE(qor_core::install_glib_posters());
  // These hooks connect a signal write to the poster, so a write can request a drain on the loop.
  qor_core::install_reactive_hooks();
  auto signal = qor_reactive::Signal<int>::create(0);
  std::vector<int> seen;
  // The effect runs once on creation, which records the 0 and subscribes it to the signal.
  qor_reactive::Effect::create([&] { seen.push_back(signal.get()); });
  signal.set(1);
  EXPECT_EQ(seen, std::vector<int>{0}) << "the drain waits for the loop";
  ASSERT_TRUE(iterate_until([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  // The effect refers to locals of this test, so the thread's state is reset while they still
  // exist.
  qor::reset_thread_state_for_tests();
}

class PostedTaskRoad : public qor_testing::HeadlessApp {};

TEST_F(PostedTaskRoad, ATaskArrivingDuringATreeCallRunsRightAfterIt) {
  std::vector<std::string> order;
  qor_core::with_tree([&](qor_core::Tree&) {
    // The tree is borrowed at this point, so the task is held back until with_tree is done. Run at
    // once, a task that uses the tree would find it already borrowed.
    qor_core::run_posted_task([&order] { order.push_back("posted"); });
    order.push_back("tree call");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"tree call", "posted"}));
  // With the tree free, the task runs before run_posted_task returns, so no loop is needed.
  qor_core::run_posted_task([&order] { order.push_back("free"); });
  EXPECT_EQ(order.back(), "free");
}

TEST_F(PostedTaskRoad, TheTreeAccessHookNeedsAnInstalledTree) {
  qor_core::install_reactive_hooks();
  ASSERT_TRUE(qor_core::installed_tree_access_hook());
  // Removes the tree but leaves the hook in place, so the call below gets as far as looking for a
  // tree and panics there.
  qor_core::install_tree(nullptr);
  try {
    (*qor_core::installed_tree_access_hook())(qor_core::NodeId{1, 1},
                                              [](const qor_core::FrameInfo&) {});
    FAIL() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "qor: no tree installed on this thread");
  }
}

// What an effect builds is laid out at the end of its drain round by the hooks every host
// installs, not only by the run sequence: a column's rows shown by a signal stand one below the
// other. The commit is added once however often it is asked for.
TEST_F(PostedTaskRoad, TheReactiveHooksLayOutWhatAnEffectBuilds) {
  qor_core::install_reactive_hooks();
  qor_core::install_reactive_hooks();
  const qor_core::NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  // The 4.0 given to the StackLayout is the gap between rows that the last position check adds.
  const qor_core::NodeId column = qor_core::add_layout_node(
      root, std::make_shared<const qor_core::StackLayout>(4.0, 0, false), {}, 0);
  // Lays out the still empty column, so a frame for a row can only come from the later drain.
  qor_core::relayout();
  auto shown = qor_reactive::Signal<bool>::create(false);
  std::vector<qor_core::NodeId> rows;
  qor_reactive::Effect::create([&] {
    // The signal is read before the early return, so the first run subscribes the effect although
    // it builds nothing.
    if (!shown.get()) return;
    for (const char* text : {"first", "second"}) {
      rows.push_back(
          qor_core::add_native_node(column, "qor.label", qor_core::LabelProps{text}, {}));
    }
  });
  shown.set(true);
  // Drains by hand instead of through the loop. The effect builds the rows in this round, and the
  // layout follows at its end, without another relayout call.
  qor_reactive::drain_effects();
  ASSERT_EQ(rows.size(), 2U);
  const auto frame = [](qor_core::NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(node); });
  };
  const std::optional<qor_core::Rect> first = frame(rows[0]);
  const std::optional<qor_core::Rect> second = frame(rows[1]);
  // Checked before the frames are dereferenced: a row without a layout has no frame.
  ASSERT_TRUE(first && second) << "built but never laid out";
  // With a first row at y 0 and 16 high, for example, the second has to start at 20.
  EXPECT_EQ(second->y, first->y + first->height + 4.0);
  // The run sequence's own request adds no second commit.
  qor_core::push_drain_hook();
  // Still one persistent callback after two calls of install_reactive_hooks and one of
  // push_drain_hook. A second one would commit the layout twice per round.
  EXPECT_EQ(qor_reactive::runtime_info().turn_end_persistent, 1U);
  // A round that ends without a tree leaves the layout alone.
  qor_core::install_tree(nullptr);
  EXPECT_NO_THROW(qor_reactive::drain_effects());
}

}  // namespace
}  // namespace posters_test
