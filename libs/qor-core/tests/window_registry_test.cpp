// The window registry: the state signal, the quit rule, status holds, the preferences window
// and remembered frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/shell_services.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "tree_test_support.hpp"

namespace window_registry_test {
namespace {

using qor_core::FrameRect;
using qor_core::NodeId;
using qor_core::WindowState;

// An overlap of exactly 64 by 32 still counts as visible. At x = 1000 - 64 = 936 the frame covers
// 936 to 1000, which is 64 across, while at 937 only 63 remain and it fails. A negative origin is
// measured the same way: x = -336 with width 400 leaves 0 to 64 on the screen.
TEST(FrameVisibility, NeedsSixtyFourAcrossAndThirtyTwoDown) {
  const std::vector<FrameRect> screen{{0, 0, 1000, 800}};
  struct Case {
    const char* name;
    FrameRect frame;
    bool visible;
  } cases[] = {
      {"inside", {100, 100, 400, 300}, true},
      {"63 across", {1000 - 63, 100, 400, 300}, false},
      {"64 by 32", {1000 - 64, 800 - 32, 400, 300}, true},
      {"64 by 31", {1000 - 64, 800 - 31, 400, 300}, false},
      {"left of the screen", {-400 + 64, 0, 400, 300}, true},
      {"far away", {5000, 5000, 400, 300}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor_core::frame_visible_on(c.frame, screen), c.visible) << c.name;
  }
  // With an empty list there is nothing to measure against, so even a 1 by 1 frame, far below the
  // threshold, is accepted.
  EXPECT_TRUE(qor_core::frame_visible_on({5000, 5000, 1, 1}, {})) << "no work areas at all";
  // One sufficient area is enough: the frame misses the first area entirely but lies wholly inside
  // the second, beyond the gap between them.
  const std::vector<FrameRect> two{{0, 0, 100, 100}, {2000, 0, 1000, 800}};
  EXPECT_TRUE(qor_core::frame_visible_on({2100, 10, 200, 200}, two));
}

// Registers the fixture's root as the main window, so each test starts with one primary window
// already in the registry. The tests then read results from two places: the backend's recorded
// call lines and the termination counter.
class WindowRegistry : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    main = root();
    qor_core::register_main_window(main,
                                   qor_reactive::create_owner_under(qor_reactive::root_owner()));
    // Counts runs of the termination hook apart from the backend's "quit" line, so a test can
    // check that each happened, and how often.
    qor_core::on_lifecycle(qor_core::LifecyclePhase::WillTerminate,
                           qor::share_fn<void()>([this] { ++terminations; }));
    // Registration may leave lines in the log; dropping them lets the tests count from zero.
    clear_calls();
  }
  // Compares whole lines, not prefixes, so the expected text must carry every argument exactly as
  // the backend recorded it.
  std::size_t count(std::string_view line) const {
    return std::count(calls().begin(), calls().end(), line);
  }
  // An auxiliary cover window (the recording backend opens no native window).
  NodeId open_auxiliary(std::string key) {
    qor_core::AppDescription description;
    description.window_key = std::move(key);
    description.auxiliary = true;
    // No content builder is passed: these tests look at the window's place in the registry, not at
    // what it shows.
    return qor_core::open_window(description, nullptr);
  }
  NodeId main;
  int terminations = 0;
};

TEST_F(WindowRegistry, TheStateSignalDrivesTheNativeWindowOnceAndNeverEchoes) {
  auto state = qor_core::window_state_signal(main);
  ASSERT_TRUE(state);
  // Fullscreen reaches the backend as 3. The second set repeats the same value, so after both
  // flushes the log still holds one line.
  state->set(WindowState::Fullscreen);
  qor_reactive::flush_effects();
  state->set(WindowState::Fullscreen);
  qor_reactive::flush_effects();
  EXPECT_EQ(count("window-state 1v1 3"), 1U);
  tree([&](qor_core::Tree&) {
    // The report travels the other way, from the native side into the signal, with 2 standing for
    // Maximized. Here it is dispatched from inside a tree() callback, unlike the direct calls in
    // the cover tests below.
    qor_core::dispatch_event(main.bits(), qor_core::TreeEvent::WindowStateChanged{2});
  });
  qor_reactive::flush_effects();
  EXPECT_EQ(state->get_untracked(), WindowState::Maximized);
  EXPECT_EQ(count("window-state 1v1 2"), 0U) << "a reported state is not sent back";
}

TEST_F(WindowRegistry, ClosingTheLastPrimaryWindowClosesAuxiliariesAndQuits) {
  const NodeId aux = open_auxiliary("qor.about");
  // The main window comes first and the auxiliary after it, in the order they were registered.
  EXPECT_EQ(qor_core::window_ids(), (std::vector<NodeId>{main, aux}));
  qor_core::window_closed(main);
  EXPECT_TRUE(qor_core::window_ids().empty());
  // Two windows go away, but the hook and the quit call each happen once.
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(count("quit"), 1U);
}

TEST_F(WindowRegistry, AStatusItemOrAnAuxiliaryKeepsTheApplicationRunning) {
  const NodeId aux = open_auxiliary("qor.about");
  qor_core::window_closed(aux);
  EXPECT_EQ(count("quit"), 0U) << "closing an auxiliary window never quits";

  // The main window is now the last one, so without this count its closing would quit, as in the
  // test above.
  qor_core::set_status_item_count(1);
  qor_core::window_closed(main);
  EXPECT_EQ(count("quit"), 0U);
  EXPECT_EQ(terminations, 0);
  // The registry is empty and the application still runs: the status item alone holds it.
  EXPECT_TRUE(qor_core::window_ids().empty());
}

TEST_F(WindowRegistry, TrayItemsStartedByTheApplicationKeepItRunning) {
  ASSERT_TRUE(qor_core::start_tray({qor_core::StatusItem{.id = "main"}}));
  EXPECT_EQ(count("start-tray"), 1U);
  qor_core::set_badge_count(3);
  // Urgent is sent as 4, followed by the fraction unchanged.
  qor_core::set_launcher_progress(qor_core::LauncherProgress::Urgent, 0.5);
  EXPECT_EQ(count("badge 3"), 1U);
  EXPECT_EQ(count("progress 4 0.5"), 1U);

  qor_core::window_closed(main);
  EXPECT_EQ(terminations, 0) << "a tray item holds the application";
}

TEST_F(WindowRegistry, AnEmptyTrayNoLongerHoldsTheApplication) {
  ASSERT_TRUE(qor_core::start_tray({qor_core::StatusItem{.id = "main"}}));
  // The second call replaces the item list instead of adding to it, and an empty list is still
  // accepted with true. The hold taken by "main" is gone, so closing the main window terminates.
  ASSERT_TRUE(qor_core::start_tray({}));
  qor_core::window_closed(main);
  EXPECT_EQ(terminations, 1);
}

TEST_F(WindowRegistry, TheTraysQuitClosesEveryWindowAndQuitsOnce) {
  open_auxiliary("qor.about");
  int closed = 0;
  // Shows that quitting goes through the ordinary close of the window, since its close callback
  // runs too.
  qor_core::on_window_close(main, qor::share_fn<void()>([&] { ++closed; }));
  qor_core::quit_app();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(count("quit"), 1U);
}

TEST_F(WindowRegistry, PreferencesNeedARegistrationAndOpenOnce) {
  // Without a registration the call returns false and logs a line; it opens nothing. The about
  // window follows the same rule.
  EXPECT_FALSE(qor_core::open_preferences());
  EXPECT_TRUE(log->contains("open_preferences without register_preferences — ignored"));
  EXPECT_FALSE(qor_core::open_about());
  EXPECT_TRUE(log->contains("open_about without register_about — ignored"));

  // Counts how often the content is built, which tells a window shown again from one built anew.
  int builds = 0;
  qor_core::register_preferences(qor_core::AppDescription{},
                                 qor::share_fn<void(NodeId)>([&](NodeId) { ++builds; }));
  EXPECT_TRUE(qor_core::open_preferences());
  const std::optional<NodeId> cover = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(cover);
  // A cover has an id of its own, yet looking up its root by key gives the main window's root, so
  // the two lookups differ for the same key.
  EXPECT_EQ(qor_core::window_root_for_key("qor.preferences"), main)
      << "a cover answers the main root";
  EXPECT_TRUE(qor_core::open_preferences());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), cover) << "the same window again";
  EXPECT_EQ(builds, 1);

  // Closing a cover only hides it at first. No CoverClosed report follows here, so the record and
  // its content stay, and the next open returns the same id with builds still at 1.
  qor_core::close_window(*cover);
  EXPECT_TRUE(qor_core::open_preferences());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), cover)
      << "a hidden cover is shown again";
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(qor_core::window_ids().size(), 2U);
}

TEST_F(WindowRegistry, ARememberedFrameOffScreenKeepsItsSizeOnly) {
  // Origin 5000,5000 lies outside the 1920 by 1080 work area, so the origin is dropped and 640 by
  // 480 is kept. The second frame, at 10,20, fits and keeps both.
  qor_core::apply_remembered_frame(main, {5000, 5000, 640, 480}, false, {{0, 0, 1920, 1080}});
  qor_core::apply_remembered_frame(main, {10, 20, 640, 480}, true, {{0, 0, 1920, 1080}});
  qor_reactive::flush_effects();
  EXPECT_EQ(count("window-frame 1v1 origin none size 640x480"), 1U);
  EXPECT_EQ(count("window-frame 1v1 origin 10,20 size 640x480"), 1U);
  // Comes from the true passed with the second frame; the flag is applied through the state
  // signal, not through the frame call.
  EXPECT_EQ(qor_core::window_state_signal(main)->get_untracked(), WindowState::Maximized);
}

TEST_F(WindowRegistry, PresentingMarksTheOnlyActiveWindow) {
  // Nothing has been presented yet, so the answer falls back to the main root.
  EXPECT_EQ(qor_core::active_window_or_root(), main);
  const NodeId aux = open_auxiliary("qor.about");
  // Opening a window puts it in front without a separate present call.
  EXPECT_EQ(qor_core::front_window_id(), aux);
  qor_core::present_window(main);
  EXPECT_EQ(qor_core::front_window_id(), main);
  EXPECT_EQ(count("present 1v1"), 1U);
  // The auxiliary opened earlier does not take over: once the front window is hidden there is no
  // front window until another is presented or opened.
  qor_core::close_window(main);
  EXPECT_EQ(qor_core::front_window_id(), std::nullopt) << "a hidden window is never in front";
}

TEST_F(WindowRegistry, SettingsRoutesOpenShownSectionsByName) {
  std::vector<std::string> opened;
  EXPECT_FALSE(qor_core::settings_route("general")) << "no sections registered";
  bool sync_shown = false;
  qor_core::register_settings_sections(
      {{"general", nullptr}, {"sync", qor::share_fn<bool()>([&] { return sync_shown; })}},
      qor::share_fn<bool(std::string_view)>([&](std::string_view path) {
        // Copies the path, since the view need not outlive the call.
        opened.emplace_back(path);
        return true;
      }));
  EXPECT_TRUE(qor_core::settings_route("general"));
  EXPECT_FALSE(qor_core::settings_route("sync")) << "a hidden section is skipped";
  sync_shown = true;
  EXPECT_TRUE(qor_core::settings_route("sync"));
  EXPECT_FALSE(qor_core::settings_route("General")) << "names match byte for byte";
  EXPECT_FALSE(qor_core::settings_route("about")) << "no about opener";
  // The refused routes never reached the opener: only the two accepted ones are listed, in call
  // order.
  EXPECT_EQ(opened, (std::vector<std::string>{"general", "sync"}));
}

// Follows a cover through its whole life: opened without a size, laid out by the first Resized,
// hidden by the back event, and removed only after the backend reports CoverClosed and the loop
// has run.
TEST_F(WindowRegistry, ACoverPlacesItsContentAtTheReportedSizeAndClosesWhenHidden) {
  NodeId label;
  qor_core::AppDescription description;
  description.window_key = "qor.about";
  description.auxiliary = true;
  const NodeId cover =
      qor_core::open_window(description, qor::share_fn<void(NodeId)>([&](NodeId parent) {
                              label = native("qor.label");
                              append(parent, label);
                            }));
  EXPECT_EQ(tree([&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(label); }),
            std::nullopt)
      << "nothing placed before the backend reports the cover's size";
  // Log lines name the native object, not the node id, so the name has to be looked up through the
  // node's native handle.
  const std::string name = qor_testing::RecordingBackend::name_of(
      tree([&](qor_core::Tree& t) {
        return *qor_core::TreeStructure(t).native_handle(cover);
      }).get());
  EXPECT_EQ(count("update " + name + " qor.cover show"), 1U) << "shown by the record it reads";

  qor_core::dispatch_event(cover.bits(), qor_core::TreeEvent::Resized{800, 300});
  // The label fills the cover: its frame starts at 0,0 and takes the full reported 800 by 300.
  EXPECT_EQ(tree([&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(label); }),
            (qor_core::Rect{0, 0, 800, 300}));
  // Empties the log so that it can show only what the repeated size causes.
  clear_calls();
  qor_core::dispatch_event(cover.bits(), qor_core::TreeEvent::Resized{800, 300});
  EXPECT_TRUE(calls().empty()) << "the same size again changes nothing";

  qor_core::dispatch_event(cover.bits(), qor_core::TreeEvent::NavigationBack{true});
  EXPECT_EQ(qor_core::window_ids().size(), 2U) << "dismissed, not yet closed";
  EXPECT_EQ(count("update " + name + " qor.cover hide"), 1U);
  // The removal is deferred to the event loop, so it has to run before the registry and the tree
  // are checked.
  qor_core::dispatch_event(cover.bits(), qor_core::TreeEvent::CoverClosed{});
  loop.run_until_idle();
  EXPECT_EQ(qor_core::window_ids(), std::vector<NodeId>{main});
  EXPECT_FALSE(tree([&](qor_core::Tree& t) { return qor_core::TreeStructure(t).contains(cover); }));
}

TEST_F(WindowRegistry, ACoverShownWhileTheShieldIsUpSaysSo) {
  // The shield must be up before the cover opens, because the show record is written during the
  // open. Lowering it afterwards does not take the mark off the line already logged.
  const std::uint64_t shield = qor_core::raise_shield();
  const NodeId cover = open_auxiliary("qor.about");
  qor_core::lower_shield(shield);
  const std::string name = qor_testing::RecordingBackend::name_of(
      tree([&](qor_core::Tree& t) {
        return *qor_core::TreeStructure(t).native_handle(cover);
      }).get());
  EXPECT_EQ(count("update " + name + " qor.cover show shielded"), 1U);
}

TEST_F(WindowRegistry, AShownCoverIgnoresItsCloseReport) {
  const NodeId cover = open_auxiliary("qor.about");
  // The same event removes a cover in the test above, but there the back event had hidden it
  // first. Without that step the report is dropped, even after the loop has run.
  qor_core::dispatch_event(cover.bits(), qor_core::TreeEvent::CoverClosed{});
  loop.run_until_idle();
  EXPECT_EQ(qor_core::window_ids().size(), 2U);
}

TEST_F(WindowRegistry, AWindowFollowingItsContentShrinksToIt) {
  // Makes the backend answer with a native window of its own instead of a cover, so there is a
  // window whose size can be changed.
  script().window_shell = qor_core::WindowOpenForm::Opened;
  script().text_size = {100, 20};
  // The content is 20 high. Starting from 640 the window shrinks to 300 by 20; starting from 10 it
  // is already smaller than the content, and no size call is made, so it does not grow.
  for (const double height : {640.0, 10.0}) {
    qor_core::AppDescription description;
    description.size_to_content = true;
    description.width = 300;
    description.height = height;
    clear_calls();
    const NodeId window = qor_core::open_window(
        description, qor::share_fn<void(NodeId)>([&](NodeId parent) {
          qor_core::LabelProps props;
          props.text = "Settings";
          append(parent, tree([&](qor_core::Tree& t) {
                   return qor_core::TreeStructure(t).create_node(
                       "qor.label", props, std::make_shared<const qor_core::LeafLayout>(), {}, true,
                       false, {});
                 }));
        }));
    const std::string name = qor_testing::RecordingBackend::name_of(
        tree([&](qor_core::Tree& t) {
          return *qor_core::TreeStructure(t).native_handle(window);
        }).get());
    const bool shrinks = height > 20;
    EXPECT_EQ(count("content-size " + name + " 300 20"), shrinks ? 1U : 0U) << height;
    if (shrinks) {
      // The width stays at the described 300 although the text is only 100 wide; just the height
      // follows the content.
      EXPECT_EQ(tree([&](qor_core::Tree& t) { return qor_core::TreeLayout(t).frame(window); }),
                (qor_core::Rect{0, 0, 300, 20}));
    }
  }
}

}  // namespace
}  // namespace window_registry_test

namespace window_registry_test {
namespace {

// Escape over a dialog the backend presented arrives as kind 22 at the dialog's root: the dialog
// is closed as its own close would close it, on the next turn. The main window ignores it.
TEST_F(WindowRegistry, EscapeOverADialogClosesItButNeverTheMainWindow) {
  // With a native window the close shows up as a "close" line; a cover would record a hide
  // instead.
  script().window_shell = qor_core::WindowOpenForm::Opened;
  qor_core::AppDescription description;
  description.auxiliary = true;
  const NodeId dialog = qor_core::open_window(description, nullptr);
  const std::string name = qor_testing::RecordingBackend::name_of(
      tree([&](qor_core::Tree& t) {
        return *qor_core::TreeStructure(t).native_handle(dialog);
      }).get());
  const std::string main_name = qor_testing::RecordingBackend::name_of(
      tree([&](qor_core::Tree& t) {
        return *qor_core::TreeStructure(t).native_handle(main);
      }).get());
  clear_calls();

  // Both events arrive in the same turn, the main window's first, so one run of the loop settles
  // both and the log must name the dialog alone.
  qor_core::dispatch_event(main.bits(), qor_core::TreeEvent::NavigationBack{});
  qor_core::dispatch_event(dialog.bits(), qor_core::TreeEvent::NavigationBack{});
  EXPECT_EQ(count("close " + name), 0U) << "not from inside the native report";
  loop.run_until_idle();
  EXPECT_EQ(count("close " + name), 1U);
  EXPECT_EQ(count("close " + main_name), 0U);
  EXPECT_EQ(terminations, 0);

  // The native side then reports the close, and the record goes.
  qor_core::dispatch_event(dialog.bits(), qor_core::TreeEvent::CloseRequested{});
  loop.run_until_idle();
  EXPECT_EQ(qor_core::window_ids(), std::vector<NodeId>{main});
  EXPECT_EQ(terminations, 0) << "an auxiliary dialog never quits the application";
}

}  // namespace
}  // namespace window_registry_test
