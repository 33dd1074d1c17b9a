// Further windows and their remembered frames: the three outcomes of opening a window, the frame
// applied when a window with a frame key opens, and the frame saved when it closes or the
// application terminates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qor/app_dirs.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/remembered_frames.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/recording_backend.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"
#include "windows/window_frame_ticks.hpp"

namespace window_frames_test {
namespace {

using qor_core::NodeId;
using qor_core::WindowFrame;
using qor_core::WindowOpenForm;
using qor_core::WindowState;

// Points the application directories at a temporary home, so the frames a test saves stay apart
// from the user's own.
class WindowFrames : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    home_.use_as_app_dirs();
    env_.set("QOR_APP_ID", "dev.qor.WindowFramesTest");
    // The home and the application id are set before the directory is looked up, so the one
    // removed is the test's own. The removal matters where a test calls SetUp again by hand: home_
    // lives as long as the fixture object, and frames saved by an earlier case would otherwise
    // still be found.
    std::filesystem::remove_all(*qor::app_config_dir());
    main = root();
  }
  // Registers the main window with a description that remembers it under "main".
  void register_main() {
    // The description goes in before the window, because the remembered frame is applied as the
    // window registers and its key has to be known by then.
    qor_core::AppDescription description;
    description.frame_key = "main";
    qor_core::register_main_description(description);
    qor_core::register_main_window(main,
                                   qor_reactive::create_owner_under(qor_reactive::root_owner()));
    // Runs the pending effects, so a test sees their outcome as soon as this returns.
    qor_reactive::flush_effects();
  }
  std::size_t count(std::string_view line) const {
    return std::count(calls().begin(), calls().end(), line);
  }
  std::size_t count_prefix(std::string_view prefix) const {
    return std::count_if(calls().begin(), calls().end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
  }
  // Asks the widget for the name the recording backend gave it, since a window opened during a
  // test has no name known beforehand. "-" marks a node without a widget. The main window needs no
  // lookup: its name is 1v1.
  std::string name_of(NodeId node) {
    return tree([&](qor_core::Tree& t) {
      std::optional<qor_core::GRef<GObject>> widget =
          qor_core::TreeStructure(t).native_handle(node);
      return widget ? qor_testing::RecordingBackend::name_of(widget->get()) : std::string("-");
    });
  }
  // Requests and commits in one borrow, so the main root has its node frame on return. The closing
  // test leaves this call out to get a window without one.
  void lay_out() {
    tree([](qor_core::Tree& t) {
      qor_core::TreeLayout(t).request_layout();
      qor_core::TreeLayout(t).commit_layout();
    });
  }
  // Asks for a window of 300 by 200. The content builder adds no nodes and only counts its runs in
  // builds, which shows whether and when the content was built. The counter must outlive the
  // window, as the builder keeps the pointer.
  NodeId open(std::string key, std::optional<std::string> frame_key, int* builds = nullptr) {
    qor_core::AppDescription description;
    description.window_key = std::move(key);
    description.frame_key = std::move(frame_key);
    description.width = 300;
    description.height = 200;
    return qor_core::open_window(description, qor::share_fn<void(NodeId)>([builds](NodeId) {
                                   if (builds != nullptr) ++*builds;
                                 }));
  }

  qor_testing::TempDir home_;
  qor_testing::ScopedEnv env_;
  NodeId main;
};

TEST_F(WindowFrames, ARememberedFrameIsAppliedWhenTheMainWindowRegisters) {
  // Frames and areas read x, y, width, height. An x of 5000 lies beyond the only screen's right
  // edge at 1920, so the origin is dropped and the size kept. An x of 2000 falls on the second
  // screen, which spans 1920 to 3200. A maximised window still gets its normal frame, so that it
  // has one to return to.
  struct Case {
    const char* name;
    std::optional<WindowFrame> remembered;
    std::vector<qor_core::Rect> work_areas;
    const char* command;  // nullptr: no frame command
    // The state expected once the window has registered.
    WindowState state;
  } cases[] = {
      {"on screen",
       WindowFrame{10, 20, 640, 480, false},
       {{0, 0, 1920, 1080}},
       "window-frame 1v1 origin 10,20 size 640x480",
       WindowState::Normal},
      {"off every screen",
       WindowFrame{5000, 20, 640, 480, false},
       {{0, 0, 1920, 1080}},
       "window-frame 1v1 origin none size 640x480",
       WindowState::Normal},
      {"on the second screen",
       WindowFrame{2000, 20, 640, 480, false},
       {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}},
       "window-frame 1v1 origin 2000,20 size 640x480",
       WindowState::Normal},
      {"maximised",
       WindowFrame{10, 20, 640, 480, true},
       {{0, 0, 1920, 1080}},
       "window-frame 1v1 origin 10,20 size 640x480",
       WindowState::Maximized},
      {"nothing remembered", std::nullopt, {{0, 0, 1920, 1080}}, nullptr, WindowState::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test body, so each takes the fixture down and builds it again. Otherwise
    // 1v1 would already be registered and the call log would hold lines from the case before. The
    // order also keeps the calls paired with the SetUp and TearDown that the test framework makes
    // itself.
    TearDown();
    SetUp();
    // The frame and the monitors must both be in place before the window registers, as that is
    // when the frame is read and held against the screens.
    if (c.remembered) qor_core::save_window_frame("main", *c.remembered);
    for (const qor_core::Rect& area : c.work_areas) {
      script().monitors.push_back(qor_core::MonitorRecord{"m", "", area, area, 1.0, false});
    }
    register_main();
    if (c.command != nullptr) {
      EXPECT_EQ(count(c.command), 1U);
    } else {
      EXPECT_EQ(count_prefix("window-frame"), 0U);
    }
    EXPECT_EQ(qor_core::window_state_signal(main)->get_untracked(), c.state);
    // The state command is expected once for the maximised case; a window that stays normal must
    // send none.
    EXPECT_EQ(count("window-state 1v1 2"), c.state == WindowState::Maximized ? 1U : 0U);
  }
}

TEST_F(WindowFrames, WithoutMonitorsTheMainWindowsSizeStandsForTheScreen) {
  lay_out();  // the main root has its 800 × 600 frame
  // Across, this frame runs from 700 to 1340 and the main window from 0 to 800. They share 100,
  // which is enough for the origin to be kept.
  qor_core::save_window_frame("main", {700, 10, 640, 480, false});
  register_main();
  EXPECT_EQ(count("window-frame 1v1 origin 700,10 size 640x480"), 1U) << "100 across is enough";
}

TEST_F(WindowFrames, ClosingAWindowRemembersItsFrameUnlessMinimisedOrFullScreen) {
  // Differs from every frame the cases could produce, so finding it again after the close proves
  // that nothing was written over it.
  const WindowFrame before{1, 2, 300, 300, false};
  struct Case {
    const char* name;
    WindowState state;
    bool screen_known;
    bool laid_out;
    // The position comes from the screen frame, 30,40. The size comes from the root's node frame,
    // 800 by 600, and only without one from the screen frame, 1000 by 700. Hence the third case
    // differs from the first.
    WindowFrame saved;
  } cases[] = {
      {"normal", WindowState::Normal, true, true, {30, 40, 800, 600, false}},
      {"maximised", WindowState::Maximized, true, true, {30, 40, 800, 600, true}},
      {"no node frame: the screen's size",
       WindowState::Normal,
       true,
       false,
       {30, 40, 1000, 700, false}},
      {"minimised", WindowState::Minimized, true, true, before},
      {"full screen", WindowState::Fullscreen, true, true, before},
      {"screen frame unknown", WindowState::Normal, false, true, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    qor_core::save_window_frame("main", before);
    register_main();
    if (c.laid_out) lay_out();
    // Where this is skipped the backend has no screen frame for the window, so its position is
    // unknown and the earlier entry must stay.
    if (c.screen_known) script().screen_frames["1v1"] = {30, 40, 1000, 700};
    qor_core::window_state_signal(main)->set(c.state);
    // Lets anything that follows the state signal settle before the close reads the state.
    qor_reactive::flush_effects();
    qor_core::window_closed(main);
    EXPECT_EQ(qor_core::load_window_frame("main"), c.saved);
  }
}

TEST_F(WindowFrames, AWindowWithoutFrameKeyIsNeverRemembered) {
  qor_core::register_main_window(main,
                                 qor_reactive::create_owner_under(qor_reactive::root_owner()));
  // A screen frame is supplied, so the absent frame key is the only thing left that can prevent
  // the saving.
  script().screen_frames["1v1"] = {30, 40, 1000, 700};
  qor_core::remember_window_frame(main);
  EXPECT_TRUE(qor_core::read_window_frame_lines().empty());
}

TEST_F(WindowFrames, TerminatingRemembersEveryOpenWindowAndKeepsThem) {
  // The screen covers the remembered origin 100,50, so the second window gets its position back as
  // well as its size.
  script().monitors.push_back(
      qor_core::MonitorRecord{"m", "", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true});
  qor_core::save_window_frame("second", {100, 50, 320, 240, false});
  register_main();
  script().window_shell = WindowOpenForm::Opened;
  const NodeId second = open("second.window", "second");
  // The backend names the new window itself, and both the call log and the scripted screen frames
  // go by that name.
  const std::string name = name_of(second);
  EXPECT_EQ(count("window-frame " + name + " origin 100,50 size 320x240"), 1U)
      << "restored when it opens";

  script().screen_frames["1v1"] = {10, 10, 800, 600};
  // The window now sits at 900,30, and that position is what gets saved. The 320 by 240 given here
  // is not: the root was laid out at 300 by 200, and the node frame takes precedence.
  script().screen_frames[name] = {900, 30, 320, 240};
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillTerminate);
  EXPECT_EQ(qor_core::load_window_frame("main"), (WindowFrame{10, 10, 800, 600, false}));
  EXPECT_EQ(qor_core::load_window_frame("second"), (WindowFrame{900, 30, 300, 200, false}))
      << "the size the layout gave its root";
  // Terminating saves the frames without closing anything, so both windows are still registered,
  // in the order they were opened.
  EXPECT_EQ(qor_core::window_ids(), (std::vector<NodeId>{main, second}));
}

TEST_F(WindowFrames, OpeningAWindowHasThreeOutcomes) {
  qor_core::register_main_window(main,
                                 qor_reactive::create_owner_under(qor_reactive::root_owner()));
  int builds = 0;

  // The scripted form decides how the next open turns out, so it is set anew before each of the
  // three.
  script().window_shell = WindowOpenForm::Opened;
  const NodeId native = open("native", std::nullopt, &builds);
  EXPECT_EQ(builds, 1) << "a native window's content is built at once";
  EXPECT_EQ(tree([&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(native); }),
            (qor_core::Rect{0, 0, 300, 200}))
      << "listed and laid out at the description's size";
  // A key already in use brings the existing window to the front and builds nothing. The count of
  // 1 checked after the dialog covers this call too.
  EXPECT_EQ(open("native", std::nullopt, &builds), native) << "the key finds it again";
  EXPECT_EQ(count("present " + name_of(native)), 1U);

  script().window_shell = WindowOpenForm::Pending;
  const NodeId dialog = open("dialog", std::nullopt, &builds);
  EXPECT_EQ(builds, 1) << "a dialog builds its content itself, later";
  EXPECT_EQ(qor_core::window_id_by_key("dialog"), dialog);
  qor_core::close_window(dialog);
  EXPECT_FALSE(qor_core::window_id_by_key("dialog")) << "a dialog is gone as soon as closed";

  script().window_shell = WindowOpenForm::Failed;
  // Taken just before the open, so the difference measures that one call. A root left over from
  // the failed attempt would make it 2 instead of 1.
  const std::size_t nodes = tree([](qor_core::Tree& t) { return tree_data(t).nodes.live_count(); });
  const NodeId cover = open("cover", std::nullopt, &builds);
  EXPECT_EQ(
      tree([&](qor_core::Tree& t) { return std::string(*qor_core::TreeStructure(t).kind(cover)); }),
      "qor.cover");
  EXPECT_EQ(tree([](qor_core::Tree& t) { return tree_data(t).nodes.live_count(); }), nodes + 1)
      << "the failed window root left no node behind, only the cover came";
  // One build for the native window and one for the cover; the pending dialog added none.
  EXPECT_EQ(builds, 2);
}

TEST_F(WindowFrames, ANativeWindowIsHiddenFirstAndDroppedWhenItReportsItsClose) {
  qor_core::register_main_window(main,
                                 qor_reactive::create_owner_under(qor_reactive::root_owner()));
  script().window_shell = WindowOpenForm::Opened;
  const NodeId native = open("native", std::nullopt);
  // Looked up before the close, while the node's widget can still be asked for its name.
  const std::string name = name_of(native);
  // Closing takes two steps. This call sends the close to the backend and takes the window out of
  // the key lookup, but its record and root stay until the close is reported back and the loop has
  // run.
  qor_core::close_window(native);
  EXPECT_EQ(count("close " + name), 1U);
  EXPECT_FALSE(qor_core::window_id_by_key("native")) << "hidden windows are not found by key";
  EXPECT_EQ(qor_core::window_ids().size(), 2U) << "the record stays until the close is reported";

  // The report is dispatched inside a borrow, so it is queued and delivered when the borrow ends.
  // Even then the record outlives the delivery and goes only when the loop runs.
  tree([&](qor_core::Tree&) {
    qor_core::dispatch_event(native.bits(), qor_core::TreeEvent::CloseRequested{});
  });
  EXPECT_EQ(qor_core::window_ids().size(), 2U) << "the bookkeeping waits for the next turn";
  loop.run_until_idle();
  EXPECT_EQ(qor_core::window_ids(), std::vector<NodeId>{main});
  EXPECT_FALSE(tree([&](qor_core::Tree& t) { return qor_core::TreeStructure(t).contains(native); }))
      << "the root goes with its window";
}

}  // namespace
}  // namespace window_frames_test

namespace window_frames_test {
namespace {

class WindowTicks : public qor_core_test::TreeFixture {
 protected:
  // The frame-callback id of the newest "tick 1v1 <id>" request.
  std::uint64_t pending_tick() const {
    // Searched from the end, because each frame asks for a new tick and only the newest id is
    // still waiting. The prefix "tick 1v1 " has 9 characters, so the id starts at position 9.
    for (auto line = calls().rbegin(); line != calls().rend(); ++line) {
      if (line->starts_with("tick 1v1 ")) return std::stoull(line->substr(9));
    }
    // No tick has been requested yet.
    return 0;
  }
  std::size_t count(std::string_view line) const {
    return std::count(calls().begin(), calls().end(), line);
  }
  // Counts over the whole log, including requests that have since run or been cancelled, so the
  // number does not fall. An unchanged count means that nothing new was asked for. Lines starting
  // with "cancel tick" do not match.
  std::size_t ticks_requested() const {
    return std::count_if(calls().begin(), calls().end(),
                         [](const std::string& line) { return line.starts_with("tick 1v1 "); });
  }
};

TEST_F(WindowTicks, EachFrameRunsTheCallbacksInOneBatchAndAsksForTheNext) {
  const qor_core::NodeId window = root();
  auto a = qor_reactive::Signal<int>::create(0);
  auto b = qor_reactive::Signal<int>::create(0);
  int effect_runs = 0;
  // Reads both signals, so each write would trigger it if the frame were not one batch: two frames
  // of two writes would give 1 + 4 = 5 runs instead of 3.
  qor_reactive::Effect::create([&] {
    (void)a.get();
    (void)b.get();
    ++effect_runs;
  });
  std::vector<double> times;
  qor_core::add_window_frame_callback(window, qor::share_fn<void(double)>([&](double time) {
                                        times.push_back(time);
                                        // Read untracked, as the callback needs the value only to
                                        // write the next one and must not subscribe to it.
                                        a.set(a.get_untracked() + 1);
                                        b.set(b.get_untracked() + 1);
                                      }));
  ASSERT_EQ(ticks_requested(), 1U);
  // The id is fetched again for each frame, since the frame before has asked for a new one. The
  // second value of the pair is the time the callbacks receive.
  qor_core::run_frame_callback_with(pending_tick(), {std::nullopt, 1.5});
  qor_core::run_frame_callback_with(pending_tick(), {std::nullopt, 2.0});
  EXPECT_EQ(times, (std::vector<double>{1.5, 2.0}));
  EXPECT_EQ(effect_runs, 3) << "one run at creation, then one per frame";
  // One request came from adding the callback and one from each of the two frames.
  EXPECT_EQ(ticks_requested(), 3U);
  EXPECT_EQ(qor_core::first_frame_time(), 1.5);
  EXPECT_EQ(qor_core::last_frame_time(), 2.0);
}

TEST_F(WindowTicks, TicksStopInTheBackgroundAndResumeInTheForeground) {
  const qor_core::NodeId window = root();
  int frames = 0;
  qor_core::add_window_frame_callback(window,
                                      qor::share_fn<void(double)>([&](double) { ++frames; }));
  // Kept because the cancellation has to name this very request.
  const std::uint64_t first = pending_tick();
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::DidEnterBackground);
  EXPECT_EQ(count("cancel tick " + std::to_string(first)), 1U);
  EXPECT_EQ(ticks_requested(), 1U) << "nothing is asked for in the background";
  // Going into the background twice is undone by a single return, so the state is a flag and not a
  // count.
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::DidEnterBackground);
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::DidBecomeActive);
  EXPECT_EQ(ticks_requested(), 2U);
  // A second foreground phase must not ask for another tick, or two would be waiting at once.
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillEnterForeground);
  EXPECT_EQ(ticks_requested(), 2U) << "already in the foreground";

  qor_core::stop_frame_ticks(window);
  EXPECT_EQ(count("cancel tick " + std::to_string(pending_tick())), 1U);
  // The frame arrives for a request that was just cancelled. It is the only one delivered in this
  // test, so a count of 0 shows that a late tick runs no callback.
  qor_core::run_frame_callback_with(pending_tick(), {std::nullopt, 3.0});
  EXPECT_EQ(frames, 0);
}

}  // namespace
}  // namespace window_frames_test
