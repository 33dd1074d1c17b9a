// Remembered frames of registered windows: applied when a window with a frame key opens, saved
// when it closes and when the application terminates. The recording backend, like GTK, cannot
// tell a window's screen position.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/remembered_frames.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_testing/temp_dir.hpp"
#include "tree_test_support.hpp"

namespace {

using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_core::WindowFrame;
using qor_core::WindowState;

class WindowFrames : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    home.use_as_app_dirs();
    script().opens_windows = true;
    main = root();
  }

  NodeId open_notes(double width = 400, double height = 300, std::string key = "notes") {
    qor_core::AppDescription description;
    description.title = "Notes";
    description.frame_key = std::move(key);
    description.width = width;
    description.height = height;
    return qor_core::open_window(description, nullptr);
  }
  void send(NodeId node, TreeEvent event) {
    tree([&](qor_core::Tree&) { qor_core::dispatch_event(node.bits(), std::move(event)); });
    qor_reactive::flush_effects();
  }
  bool sent_frame(std::string_view ending) const {
    return std::any_of(calls().begin(), calls().end(), [&](const std::string& line) {
      return line.rfind("window-frame ", 0) == 0 && line.ends_with(ending);
    });
  }

  qor_testing::TempDir home;
  NodeId main;
};

TEST_F(WindowFrames, OpeningAppliesTheRememberedSizeAndMaximisedState) {
  qor_core::save_window_frame("notes", WindowFrame{30, 40, 500, 350, true});
  const NodeId notes = open_notes();
  qor_reactive::flush_effects();
  EXPECT_TRUE(sent_frame("size 500x350")) << testing::PrintToString(calls());
  EXPECT_EQ(qor_core::window_state_signal(notes)->get_untracked(), WindowState::Maximized);
  // A window without a remembered frame is left at its described size.
  clear_calls();
  qor_core::AppDescription plain;
  plain.frame_key = "elsewhere";
  qor_core::open_window(plain, nullptr);
  EXPECT_FALSE(sent_frame(""));
}

TEST_F(WindowFrames, ClosingRemembersTheSizeAndKeepsTheEarlierPosition) {
  qor_core::save_window_frame("notes", WindowFrame{30, 40, 500, 350, false});
  const NodeId notes = open_notes();
  // The window reports the size the user gave it.
  send(notes, TreeEvent::WindowResized{640, 480});
  tree([](qor_core::Tree& t) {
    t.request_layout();
    t.commit_layout();
  });
  clear_calls();
  send(notes, TreeEvent::CloseRequested{});
  EXPECT_EQ(qor_core::load_window_frame("notes"), (WindowFrame{30, 40, 640, 480, false}));
  // The window's root goes, and its content with it.
  EXPECT_FALSE(tree([&](qor_core::Tree& t) { return t.native_handle(notes).has_value(); }));
  EXPECT_EQ(std::count_if(calls().begin(), calls().end(),
                          [](const std::string& line) { return line.rfind("unmount ", 0) == 0; }),
            1);
}

TEST_F(WindowFrames, StatesDecideWhatIsRemembered) {
  struct Case {
    const char* name;
    std::optional<WindowFrame> earlier;
    std::uint8_t state;
    std::optional<WindowFrame> saved;
  } cases[] = {
      {"normal, first save", std::nullopt, 0, WindowFrame{0, 0, 400, 300, false}},
      {"maximised keeps the size to return to", WindowFrame{5, 6, 500, 350, false}, 2,
       WindowFrame{5, 6, 500, 350, true}},
      {"maximised, first save", std::nullopt, 2, WindowFrame{0, 0, 400, 300, true}},
      {"minimised saves nothing", WindowFrame{5, 6, 500, 350, false}, 1,
       WindowFrame{5, 6, 500, 350, false}},
      {"fullscreen saves nothing", std::nullopt, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string key = std::string("notes ") + c.name;
    if (c.earlier) qor_core::save_window_frame(key, *c.earlier);
    const NodeId notes = open_notes(400, 300, key);
    send(notes, TreeEvent::WindowResized{400, 300});
    send(notes, TreeEvent::WindowStateChanged{c.state});
    tree([](qor_core::Tree& t) {
      t.request_layout();
      t.commit_layout();
    });
    qor_core::window_closed(notes);
    EXPECT_EQ(qor_core::load_window_frame(key), c.saved) << c.name;
  }
}

TEST_F(WindowFrames, TerminatingRemembersOpenWindowsWithoutClosingThem) {
  const NodeId notes = open_notes(420, 310);
  tree([](qor_core::Tree& t) {
    t.request_layout();
    t.commit_layout();
  });
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillTerminate);
  EXPECT_EQ(qor_core::load_window_frame("notes"), (WindowFrame{0, 0, 420, 310, false}));
  EXPECT_EQ(qor_core::window_ids(), std::vector<NodeId>{notes});
}

TEST_F(WindowFrames, TheMainWindowTakesItsRememberedFrameWhenItRegisters) {
  qor_core::save_window_frame("main", WindowFrame{0, 0, 1100, 700, false});
  qor_core::AppDescription description;
  description.frame_key = "main";
  qor_core::register_main_description(description);
  qor_core::register_main_window(main,
                                 qor_reactive::create_owner_under(qor_reactive::root_owner()));
  EXPECT_TRUE(sent_frame("size 1100x700")) << testing::PrintToString(calls());
}

}  // namespace
