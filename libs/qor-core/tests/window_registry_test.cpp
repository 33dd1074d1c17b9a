// The window registry: the state signal, the quit rule, status holds, the preferences window
// and remembered frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "tree_test_support.hpp"

namespace {

using qor_core::FrameRect;
using qor_core::NodeId;
using qor_core::WindowState;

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
  EXPECT_TRUE(qor_core::frame_visible_on({5000, 5000, 1, 1}, {})) << "no work areas at all";
  const std::vector<FrameRect> two{{0, 0, 100, 100}, {2000, 0, 1000, 800}};
  EXPECT_TRUE(qor_core::frame_visible_on({2100, 10, 200, 200}, two));
}

class WindowRegistry : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    main = root();
    qor_core::register_main_window(main,
                                   qor_reactive::create_owner_under(qor_reactive::root_owner()));
    qor_core::on_lifecycle(qor_core::LifecyclePhase::WillTerminate,
                           qor::share_fn<void()>([this] { ++terminations; }));
    clear_calls();
  }
  std::size_t count(std::string_view line) const {
    return std::count(calls().begin(), calls().end(), line);
  }
  // An auxiliary cover window (the recording backend opens no native window).
  NodeId open_auxiliary(std::string key) {
    qor_core::AppDescription description;
    description.window_key = std::move(key);
    description.auxiliary = true;
    return qor_core::open_window(description, nullptr);
  }
  NodeId main;
  int terminations = 0;
};

TEST_F(WindowRegistry, TheStateSignalDrivesTheNativeWindowOnceAndNeverEchoes) {
  auto state = qor_core::window_state_signal(main);
  ASSERT_TRUE(state);
  state->set(WindowState::Fullscreen);
  qor_reactive::flush_effects();
  state->set(WindowState::Fullscreen);
  qor_reactive::flush_effects();
  EXPECT_EQ(count("window-state 1v1 3"), 1U);
  tree([&](qor_core::Tree&) {
    qor_core::dispatch_event(main.bits(), qor_core::TreeEvent::WindowStateChanged{2});
  });
  qor_reactive::flush_effects();
  EXPECT_EQ(state->get_untracked(), WindowState::Maximized);
  EXPECT_EQ(count("window-state 1v1 2"), 0U) << "a reported state is not sent back";
}

TEST_F(WindowRegistry, ClosingTheLastPrimaryWindowClosesAuxiliariesAndQuits) {
  const NodeId aux = open_auxiliary("qor.about");
  EXPECT_EQ(qor_core::window_ids(), (std::vector<NodeId>{main, aux}));
  qor_core::window_closed(main);
  EXPECT_TRUE(qor_core::window_ids().empty());
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(count("quit"), 1U);
}

TEST_F(WindowRegistry, AStatusItemOrAnAuxiliaryKeepsTheApplicationRunning) {
  const NodeId aux = open_auxiliary("qor.about");
  qor_core::window_closed(aux);
  EXPECT_EQ(count("quit"), 0U) << "closing an auxiliary window never quits";

  qor_core::set_status_item_count(1);
  qor_core::window_closed(main);
  EXPECT_EQ(count("quit"), 0U);
  EXPECT_EQ(terminations, 0);
  EXPECT_TRUE(qor_core::window_ids().empty());
}

TEST_F(WindowRegistry, TheTraysQuitClosesEveryWindowAndQuitsOnce) {
  open_auxiliary("qor.about");
  int closed = 0;
  qor_core::on_window_close(main, qor::share_fn<void()>([&] { ++closed; }));
  qor_core::quit_app();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(count("quit"), 1U);
}

TEST_F(WindowRegistry, PreferencesNeedARegistrationAndOpenOnce) {
  EXPECT_FALSE(qor_core::open_preferences());
  EXPECT_TRUE(log->contains("open_preferences without register_preferences — ignored"));
  EXPECT_FALSE(qor_core::open_about());
  EXPECT_TRUE(log->contains("open_about without register_about — ignored"));

  int builds = 0;
  qor_core::register_preferences(qor_core::AppDescription{},
                                 qor::share_fn<void(NodeId)>([&](NodeId) { ++builds; }));
  EXPECT_TRUE(qor_core::open_preferences());
  const std::optional<NodeId> cover = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(cover);
  EXPECT_EQ(qor_core::window_root_for_key("qor.preferences"), main)
      << "a cover answers the main root";
  EXPECT_TRUE(qor_core::open_preferences());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), cover) << "the same window again";
  EXPECT_EQ(builds, 1);

  qor_core::close_window(*cover);
  EXPECT_TRUE(qor_core::open_preferences());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), cover)
      << "a hidden cover is shown again";
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(qor_core::window_ids().size(), 2U);
}

TEST_F(WindowRegistry, ARememberedFrameOffScreenKeepsItsSizeOnly) {
  qor_core::apply_remembered_frame(main, {5000, 5000, 640, 480}, false, {{0, 0, 1920, 1080}});
  qor_core::apply_remembered_frame(main, {10, 20, 640, 480}, true, {{0, 0, 1920, 1080}});
  qor_reactive::flush_effects();
  EXPECT_EQ(count("window-frame 1v1 origin none size 640x480"), 1U);
  EXPECT_EQ(count("window-frame 1v1 origin 10,20 size 640x480"), 1U);
  EXPECT_EQ(qor_core::window_state_signal(main)->get_untracked(), WindowState::Maximized);
}

TEST_F(WindowRegistry, PresentingMarksTheOnlyActiveWindow) {
  EXPECT_EQ(qor_core::active_window_or_root(), main);
  const NodeId aux = open_auxiliary("qor.about");
  EXPECT_EQ(qor_core::front_window_id(), aux);
  qor_core::present_window(main);
  EXPECT_EQ(qor_core::front_window_id(), main);
  EXPECT_EQ(count("present 1v1"), 1U);
}

}  // namespace
