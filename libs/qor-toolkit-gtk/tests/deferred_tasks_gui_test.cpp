// One-shot tasks, frame ticks and scroll-to-row attempts on the real main loop and frame clock.
#include "input/deferred_tasks.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frames/frame_coordinator.hpp"
#include "input/frame_ticks.hpp"
#include "input/row_scrolling.hpp"
#include "input_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_toolkit_gtk::deferred_tasks_gui_test {
namespace {

constexpr std::string_view kContained = "panic contained at an FFI boundary: ";

using DeferredTasks = InputTest;

TEST_F(DeferredTasks, TasksRunOnceInPriorityOrder) {
  std::vector<std::string> ran;
  post_idle_task([&] { ran.push_back("idle"); });
  post_timeout_task(0, [&] { ran.push_back("timeout"); });
  post_urgent_task([&] { ran.push_back("urgent"); });
  ASSERT_TRUE(qor_testing::pump_until([&] { return ran.size() == 3; }));
  pump_a_little();
  // Both priority-0 tasks come before the idle one, whatever their own order.
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran.back(), "idle");
}

TEST_F(DeferredTasks, APanickingTaskIsLoggedAndRemoved) {
  qor_testing::CaptureLog log;
  int runs = 0;
  bool after = false;
  post_idle_task([&] {
    ++runs;
    qor::panic("task failed");
  });
  post_idle_task([&] { after = true; });
  ASSERT_TRUE(qor_testing::pump_until([&] { return after; }));
  pump_a_little();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log.count(qor::Level::Error, "qor_spec::ffi_guard"), 1u);
  EXPECT_TRUE(log.contains(std::string(kContained) + "task failed"));
}

TEST_F(DeferredTasks, TickStepsRunPerFrameUntilTheyStopOrPanic) {
  qor_testing::CaptureLog log;
  GtkWidget* area = gtk_drawing_area_new();
  show_in_window(area);
  int counted = 0;
  add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock*) { return ++counted < 3; });
  int panicked = 0;
  add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock*) -> bool {
    ++panicked;
    qor::panic("tick failed");
  });
  ASSERT_TRUE(qor_testing::pump_until([&] { return counted == 3; }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(panicked, 1);
  EXPECT_TRUE(log.contains(std::string(kContained) + "tick failed"));
}

TEST_F(DeferredTasks, APanickingAnimationValueIsLoggedAndTheAnimationGoesOn) {
  qor_testing::CaptureLog log;
  GtkWidget* area = gtk_drawing_area_new();
  show_in_window(area);
  std::vector<double> values;
  AdwAnimationTarget* target =
      guarded_animation_target(qor::share_fn<void(double)>([&](double value) {
        values.push_back(value);
        if (values.size() == 1) qor::panic("value failed");
      }));
  // Far longer than the test: the frames after the panicking one carry values of their own,
  // however few frames a loaded machine draws, and the skip brings the end value.
  const auto held = qor_core::GRef<AdwAnimation>::adopt(
      adw_timed_animation_new(area, 0.0, 1.0, 3'600'000, target));
  AdwAnimation* animation = held.get();
  bool done = false;
  qor_core::connect(animation, "done", [&](AdwAnimation*) { done = true; });
  adw_animation_play(animation);
  ASSERT_TRUE(qor_testing::pump_until([&] { return values.size() >= 2; }));
  EXPECT_EQ(adw_animation_get_state(animation), ADW_ANIMATION_PLAYING);
  EXPECT_FALSE(done);
  adw_animation_skip(animation);
  ASSERT_TRUE(qor_testing::pump_until([&] { return done; }));
  EXPECT_EQ(values.back(), 1.0);
  EXPECT_EQ(log.count(qor::Level::Error, "qor_spec::ffi_guard"), 1u);
  EXPECT_TRUE(log.contains(std::string(kContained) + "value failed"));
}

TEST_F(DeferredTasks, FrameCallbacksRunOnceWithSecondsUnlessCancelled) {
  GtkWidget* area = gtk_drawing_area_new();
  show_in_window(area);
  std::vector<double> times;
  std::vector<std::optional<double>> first_times;
  qor_core::TickGuard fired =
      backend_.add_tick_callback(G_OBJECT(area), [&](const qor_core::FrameInfo& info) {
        times.push_back(info.frame_time);
        first_times.push_back(info.time);
      });
  bool cancelled_ran = false;
  qor_core::TickGuard cancelled = backend_.add_tick_callback(
      G_OBJECT(area), [&](const qor_core::FrameInfo&) { cancelled_ran = true; });
  std::move(cancelled).cancel();
  ASSERT_TRUE(qor_testing::pump_until([&] { return !times.empty(); }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  ASSERT_EQ(times.size(), 1u);
  const double now = static_cast<double>(g_get_monotonic_time()) / 1e6;
  EXPECT_GT(times[0], now - 60);
  EXPECT_LE(times[0], now);
  EXPECT_EQ(first_times[0], std::nullopt) << "the first tick has no previous time";
  EXPECT_FALSE(cancelled_ran);
  std::move(fired).cancel();  // after its frame: nothing to remove
}

// A frame task runs in the frame it was posted in: posted between frames, in its update; posted
// from a tick (the frame's update has begun), in its layout. Either way the clock then has no
// cycle left to run for it.
// Which frame posted a layout task, which ran it, and the width it read then.
struct LayoutProbe {
  GtkWidget* widget = nullptr;
  std::optional<gint64> posted_in;
  std::optional<gint64> ran_in;
  int width_read = 0;

  void post(GdkFrameClock* clock) {
    posted_in = gdk_frame_clock_get_frame_counter(clock);
    gtk_widget_set_size_request(widget, 80, 80);
    post_frame_step(
        widget, FrameStep::FocusIntoView,
        [this, clock] {
          ran_in = gdk_frame_clock_get_frame_counter(clock);
          width_read = gtk_widget_get_width(widget);
        },
        FrameCatchUp::NextFrame);
  }
};

// A layout task runs in its frame after GTK has laid the window out, so it reads the layout of
// what changed before it: posted between frames, in the next frame; posted from a tick, in the
// frame that runs the tick.
TEST_F(DeferredTasks, ALayoutTaskReadsItsFramesLayout) {
  enum class Posted : std::uint8_t { BetweenFrames, InATick };
  for (const Posted posted : {Posted::BetweenFrames, Posted::InATick}) {
    SCOPED_TRACE(posted == Posted::InATick ? "in a tick" : "between frames");
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_halign(area, GTK_ALIGN_START);
    gtk_widget_set_valign(area, GTK_ALIGN_START);
    gtk_widget_set_size_request(area, 40, 40);
    show_in_window(area);
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(area) == 40; }));
    pump_a_little();
    LayoutProbe probe{area};
    if (posted == Posted::InATick) {
      gtk_widget_add_tick_callback(
          area,
          +[](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
            static_cast<LayoutProbe*>(data)->post(clock);
            return G_SOURCE_REMOVE;
          },
          &probe, nullptr);
    } else {
      probe.post(gtk_widget_get_frame_clock(area));
      ++*probe.posted_in;  // it runs in the next frame
    }
    ASSERT_TRUE(qor_testing::pump_until([&] { return probe.ran_in.has_value(); }));
    EXPECT_EQ(probe.ran_in, probe.posted_in);
    EXPECT_EQ(probe.width_read, 80);
  }
}

// A scrolled window around a list view of `rows` strings.
GtkScrolledWindow* list_of(std::uint64_t rows) {
  std::vector<std::string> texts(rows, "row");
  std::vector<const char*> items;
  for (const std::string& text : texts) items.push_back(text.c_str());
  items.push_back(nullptr);
  GtkStringList* model = gtk_string_list_new(items.data());
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  qor_core::connect(factory, "setup", [](GtkSignalListItemFactory*, GtkListItem* item) {
    GtkWidget* label = gtk_label_new("row");
    gtk_widget_set_size_request(label, -1, 30);
    gtk_list_item_set_child(item, label);
  });
  GtkWidget* view =
      gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(model))), factory);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), view);
  return GTK_SCROLLED_WINDOW(scrolled);
}

struct ScrollProbe {
  std::shared_ptr<std::uint64_t> pending = std::make_shared<std::uint64_t>(1);
  std::vector<std::uint64_t> targeted;

  RowScrollRequest request(std::uint64_t row) {
    return RowScrollRequest{pending, 1, row,
                            qor::share_fn<double(GtkAdjustment*, std::uint64_t)>(
                                [this](GtkAdjustment*, std::uint64_t row) {
                                  targeted.push_back(row);
                                  return 30.0 * static_cast<double>(row);
                                }),
                            nullptr};
  }
};

TEST_F(DeferredTasks, ScrollingAnEmptyListGivesUpAfterSixtyFrames) {
  GtkScrolledWindow* scrolled = list_of(0);
  show_in_window(GTK_WIDGET(scrolled), 200, 200);
  int frames = 0;
  add_frame_tick(GTK_WIDGET(scrolled), FrameStep::FrameCallback, [&](GdkFrameClock*) {
    ++frames;
    return true;
  });
  ScrollProbe probe;
  start_scroll_to_row(scrolled, probe.request(5));
  ASSERT_TRUE(qor_testing::pump_until([&] { return *probe.pending == 0; }));
  EXPECT_GE(frames, 58);  // the first attempt runs before the first frame
  EXPECT_TRUE(probe.targeted.empty());
}

TEST_F(DeferredTasks, ScrollingToARowAppliesOnceLaidOutAndYieldsToNewerRequests) {
  GtkScrolledWindow* scrolled = list_of(100);
  show_in_window(GTK_WIDGET(scrolled), 200, 200);
  ScrollProbe probe;
  start_scroll_to_row(scrolled, probe.request(40));
  ASSERT_TRUE(qor_testing::pump_until([&] { return *probe.pending == 0; }));
  EXPECT_EQ(probe.targeted, (std::vector<std::uint64_t>{40}));
  GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
  EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(vertical), 1200);

  ScrollProbe superseded;
  start_scroll_to_row(scrolled, superseded.request(3));
  *superseded.pending = 2;  // a newer request of the same list
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(superseded.targeted.empty());
  EXPECT_EQ(*superseded.pending, 2u);
}

}  // namespace
}  // namespace qor_toolkit_gtk::deferred_tasks_gui_test
