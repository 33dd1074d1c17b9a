// The window narrowing correction on real windows: a width asked for below the window's least
// width is reached as far as the content allows; the wish ends when it is taken, another width is
// asked for or the window manager sizes the window; and a window whose size the window manager
// holds, or whose least width grows back at the width it gets, is not asked again and again.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "corrections/window_narrowing.hpp"
#include "frames/frame_coordinator.hpp"
#include "input/deferred_tasks.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/window_manager.hpp"

namespace qor_toolkit_gtk::window_narrowing_gui_test {
namespace {

using qor_testing::WmState;

constexpr int kHeight = 300;
constexpr int kShownWidth = 800;
// Frames enough for the window to have asked again, had it been going to.
constexpr int kSettleFrames = 8;

// The least width of the content at the width the window was laid out at.
using LeastAt = std::function<int(int width)>;

LeastAt fixed(int least) {
  return [least](int) { return least; };
}

// A plain window followed by the correction. Its content's least width follows the width the
// window was laid out at, read once a frame, as a toolbar that sheds items or panes that stack
// follow it after the allocation. Each write of the window's default width is kept as a line
// saying who made it.
class NarrowingWindow {
 public:
  explicit NarrowingWindow(LeastAt least_at)
      : state_(std::make_shared<State>()),
        window_(gtk_window_new()),
        content_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)) {
    state_->least_at = std::move(least_at);
    follow_narrowing_requests(GTK_WINDOW(window_));
    gtk_widget_set_size_request(content_, state_->least_at(kShownWidth), 100);
    gtk_window_set_child(GTK_WINDOW(window_), content_);
    gtk_window_set_default_size(GTK_WINDOW(window_), kShownWidth, kHeight);
    qor_core::connect(window_, "notify::default-width",
                      [state = state_](GtkWindow* window, GParamSpec*) {
                        state->writes.push_back(describe_write(window, state->test_asking));
                      });
    add_frame_tick(content_, FrameStep::FrameCallback, [state = state_, window = window_, content = content_](GdkFrameClock*) {
      ++state->frames;
      const int width = gtk_widget_get_width(window);
      if (width == 0) return true;  // not laid out yet
      const int least = state->least_at(width);
      int requested = 0;
      gtk_widget_get_size_request(content, &requested, nullptr);
      if (least != requested) gtk_widget_set_size_request(content, least, 100);
      return true;
    });
  }
  ~NarrowingWindow() {
    const qor_core::GWeak<GtkWidget> alive(window_);
    gtk_window_destroy(GTK_WINDOW(window_));
    qor_testing::pump_until([&] { return !alive.lock(); });
  }
  NarrowingWindow(const NarrowingWindow&) = delete;
  NarrowingWindow& operator=(const NarrowingWindow&) = delete;

  // Presents the window at its first width and forgets the writes that took it there.
  bool show() {
    gtk_window_present(GTK_WINDOW(window_));
    const bool shown = reaches(kShownWidth) && qor_testing::pump_until([&] {
                         return least_width() == state_->least_at(kShownWidth);
                       });
    state_->writes.clear();
    return shown;
  }
  void ask(int width) {
    state_->test_asking = true;
    gtk_window_set_default_size(GTK_WINDOW(window_), width, kHeight);
    state_->test_asking = false;
  }
  void set_least(LeastAt least_at) { state_->least_at = std::move(least_at); }
  // Whether the window is laid out `width` wide, with that width as its default width.
  bool reaches(int width) const {
    return qor_testing::pump_until(
        [&] { return this->width() == width && default_width() == width; });
  }
  // Whether a width asked for below the least width is held at `width`.
  bool held_at(int width) const {
    return qor_testing::pump_until(
        [&] { return this->width() == width && least_width() == width; });
  }
  // Runs `count` frames more.
  bool run_frames(int count) const {
    const int until = state_->frames + count;
    return qor_testing::pump_until([&] { return state_->frames >= until; });
  }
  int width() const { return gtk_widget_get_width(window_); }
  int default_width() const {
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window_), &width, &height);
    return width;
  }
  int least_width() const {
    int least = 0;
    gtk_widget_measure(window_, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
    return least;
  }
  GtkWidget* widget() const { return window_; }
  GtkWidget* content() const { return content_; }
  const std::vector<std::string>& writes() const { return state_->writes; }
  // The writes the correction made: its asks again.
  int asks_again() const {
    int asks = 0;
    for (const std::string& write : state_->writes) {
      if (write.find("asked again") != std::string::npos) ++asks;
    }
    return asks;
  }

 private:
  struct State {
    LeastAt least_at;
    bool test_asking = false;
    int frames = 0;
    std::vector<std::string> writes;
  };

  static std::string describe_write(GtkWindow* window, bool test_asking) {
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(window, &width, &height);
    const std::string written = std::to_string(width);
    if (test_asking) return written + " asked by the test";
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    const GSignalInvocationHint* hint =
        surface != nullptr ? g_signal_get_invocation_hint(surface) : nullptr;
    const std::string under_way = hint != nullptr ? g_signal_name(hint->signal_id) : "";
    if (under_way == "compute-size") return written + " written by GTK's sizing";
    if (under_way == "layout") return written + " written as the window manager sized it";
    if (!under_way.empty()) return written + " asked again during " + under_way;
    return written + (running_frame_phase(GTK_WIDGET(window)) == FramePhase::Layout
                          ? " asked again in the frame's layout"
                          : " asked again outside the frame's layout");
  }

  std::shared_ptr<State> state_;
  GtkWidget* window_;
  GtkWidget* content_;
};

// The window is asked again from the layout step of a frame, after GTK laid it out, never from
// inside GTK's own sizing; each time for a smaller least width.
TEST(WindowNarrowing, ReachesTheWidthAskedForAsFarAsTheContentAllows) {
  struct Case {
    const char* content;
    LeastAt least_at;
    int reached;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"sheds at the least width",
       [](int width) { return width > 520 ? 500 : 200; },
       300,
       {"300 asked by the test", "500 written by GTK's sizing",
        "300 asked again in the frame's layout"}},
      {"sheds in two steps",
       [](int width) { return width > 520   ? 500
                              : width > 420 ? 400
                                            : 200; },
       300,
       {"300 asked by the test", "500 written by GTK's sizing",
        "400 asked again in the frame's layout", "300 asked again in the frame's layout"}},
      {"still needs more than asked",
       [](int width) { return width > 520 ? 500 : 350; },
       350,
       {"300 asked by the test", "500 written by GTK's sizing",
        "350 asked again in the frame's layout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    NarrowingWindow window(c.least_at);
    ASSERT_TRUE(window.show());
    window.ask(300);
    EXPECT_TRUE(window.reaches(c.reached)) << "the window is " << window.width() << " wide";
    ASSERT_TRUE(window.run_frames(kSettleFrames));
    EXPECT_EQ(window.width(), c.reached);
    EXPECT_EQ(window.writes(), c.writes);
  }
}

// A width asked for and held back stays wished for only until the window takes it, another
// width is asked for or the window manager sizes the window: a content that needs less later
// leaves the window at the width it got then.
TEST(WindowNarrowing, AWishEndsWhenTakenWhenAnotherWidthIsAskedAndWhenTheUserResizes) {
  struct Case {
    const char* ending;
    std::function<void(NarrowingWindow&)> end;
    int settles_at;
  };
  const Case cases[] = {
      {"taken",
       [](NarrowingWindow& window) {
         window.set_least(fixed(200));
         ASSERT_TRUE(window.reaches(300));
         // The content needs more again: GTK widens the window for it.
         window.set_least(fixed(450));
         ASSERT_TRUE(window.reaches(450));
       },
       450},
      {"a larger width asked for",
       [](NarrowingWindow& window) {
         window.ask(600);
         ASSERT_TRUE(window.reaches(600));
       },
       600},
      {"the user's resize",
       [](NarrowingWindow& window) {
         ASSERT_TRUE(qor_testing::resize_as_window_manager(window.widget(), 700, kHeight));
         ASSERT_TRUE(window.reaches(700));
       },
       700},
      {"another width below the least asked for",
       [](NarrowingWindow& window) {
         window.ask(400);
         ASSERT_TRUE(window.held_at(500));
       },
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    NarrowingWindow window(fixed(500));
    ASSERT_TRUE(window.show());
    window.ask(300);
    ASSERT_TRUE(window.held_at(500));
    c.end(window);
    if (testing::Test::HasFatalFailure()) return;
    window.set_least(fixed(200));
    EXPECT_TRUE(window.reaches(c.settles_at)) << "the window is " << window.width() << " wide";
    ASSERT_TRUE(window.run_frames(kSettleFrames));
    EXPECT_EQ(window.width(), c.settles_at) << testing::PrintToString(window.writes());
  }
}

// Maximized, fullscreen or tiled, the window keeps the size the window manager gives it: it is
// not asked again, however often GTK sizes it.
TEST(WindowNarrowing, AWindowWhoseSizeTheWindowManagerHoldsIsNotAskedAgain) {
  struct Case {
    const char* state;
    std::initializer_list<WmState> listed;
    GdkToplevelState seen;
  };
  const Case cases[] = {
      {"tiled", {WmState::MaximizedVertically}, GDK_TOPLEVEL_STATE_TILED},
      {"maximized",
       {WmState::MaximizedVertically, WmState::MaximizedHorizontally},
       GDK_TOPLEVEL_STATE_MAXIMIZED},
      {"fullscreen", {WmState::Fullscreen}, GDK_TOPLEVEL_STATE_FULLSCREEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    NarrowingWindow window(fixed(500));
    ASSERT_TRUE(window.show());
    window.ask(300);
    ASSERT_TRUE(window.held_at(500));
    ASSERT_TRUE(qor_testing::set_window_manager_states(window.widget(), c.listed));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.widget()));
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & c.seen) != 0; }));
    window.set_least(fixed(200));
    ASSERT_TRUE(qor_testing::pump_until([&] { return window.least_width() == 200; }));
    // GTK sizes the window again at each of these frames.
    for (int frame = 0; frame < kSettleFrames; ++frame) {
      gtk_widget_queue_resize(window.content());
      ASSERT_TRUE(window.run_frames(1));
    }
    EXPECT_EQ(window.asks_again(), 0) << testing::PrintToString(window.writes());
  }
}

// A content that needs more again at the width it was asked to: the window, widened by GTK for
// it, is not asked again for the same least width, which would go on for ever.
TEST(WindowNarrowing, ALeastWidthGrowingBackIsAskedForOnce) {
  NarrowingWindow window([](int width) { return width > 520 ? 500 : width > 440 ? 200 : 450; });
  ASSERT_TRUE(window.show());
  window.ask(300);
  EXPECT_TRUE(window.reaches(450)) << "the window is " << window.width() << " wide";
  ASSERT_TRUE(window.run_frames(kSettleFrames));
  EXPECT_EQ(window.width(), 450);
  EXPECT_EQ(window.writes(),
            (std::vector<std::string>{"300 asked by the test", "500 written by GTK's sizing",
                                      "300 asked again in the frame's layout",
                                      "450 written by GTK's sizing"}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::window_narrowing_gui_test
