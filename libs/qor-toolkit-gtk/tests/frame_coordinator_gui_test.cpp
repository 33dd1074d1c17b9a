// The frame coordinator on a real shown window: the order of steps in a frame, the phase a task
// posted during a frame runs in, ticks, panics, and windows that go with work pending.
#include "frames/frame_coordinator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_toolkit_gtk::frame_coordinator_gui_test {
namespace {

constexpr std::string_view kContained = "panic contained at an FFI boundary: ";

// What ran, in which phase of which frame.
struct Ran {
  std::string name;
  std::optional<FramePhase> phase;
  gint64 frame = 0;
};

class FrameCoordinatorTest : public InputTest {
 protected:
  // A drawing area of 40 × 40 in a shown window, its first frames drawn.
  GtkWidget* shown_area() {
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_halign(area, GTK_ALIGN_START);
    gtk_widget_set_valign(area, GTK_ALIGN_START);
    gtk_widget_set_size_request(area, 40, 40);
    show_in_window(area);
    EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(area) == 40; }));
    pump_a_little();
    return area;
  }

  static gint64 frame_of(GtkWidget* widget) {
    return gdk_frame_clock_get_frame_counter(gtk_widget_get_frame_clock(widget));
  }

  OneShotTask record(GtkWidget* widget, std::string name) {
    return [this, widget, name = std::move(name)] {
      ran_.push_back(Ran{name, running_frame_phase(widget), frame_of(widget)});
    };
  }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const Ran& entry : ran_) found.push_back(entry.name);
    return found;
  }

  std::vector<Ran> ran_;
};

using FrameCoordinator = FrameCoordinatorTest;

TEST_F(FrameCoordinator, StepsRunInTheirDeclaredOrderAndTasksOfAStepInPostingOrder) {
  GtkWidget* area = shown_area();
  const std::pair<FrameStep, const char*> posted[] = {
      {FrameStep::Capture, "capture"},
      {FrameStep::RowScroll, "row scroll 1"},
      {FrameStep::ListFollowUp, "follow-up 1"},
      {FrameStep::AwaitedRowFocus, "row focus"},
      {FrameStep::ListRowChanges, "row changes"},
      {FrameStep::RowScroll, "row scroll 2"},
      {FrameStep::RowsLeftExpiry, "rows left"},
      {FrameStep::ListFollowUp, "follow-up 2"},
  };
  for (const auto& [step, name] : posted) {
    post_frame_step(area, step, record(area, name), FrameCatchUp::NextFrame);
  }
  const std::pair<FrameStep, const char*> ticks[] = {{FrameStep::DropDownRowNames, "row names"},
                                                     {FrameStep::RowScrollRetry, "retry"}};
  for (const auto& [step, name] : ticks) {
    add_frame_tick(area, step, [task = record(area, name)](GdkFrameClock*) mutable {
      task();
      return false;
    });
  }
  ASSERT_TRUE(qor_testing::pump_until([&] { return ran_.size() == 10; }));
  EXPECT_EQ(names(), (std::vector<std::string>{"row changes", "follow-up 1", "follow-up 2", "retry",
                                               "row names", "row focus", "row scroll 1",
                                               "row scroll 2", "rows left", "capture"}));
  const FramePhase phases[] = {FramePhase::Start,     FramePhase::Start,  FramePhase::Start,
                               FramePhase::Update,    FramePhase::Update, FramePhase::Layout,
                               FramePhase::Layout,    FramePhase::Layout, FramePhase::AfterPaint,
                               FramePhase::AfterPaint};
  for (std::size_t at = 0; at < ran_.size(); ++at) {
    SCOPED_TRACE(ran_[at].name);
    EXPECT_EQ(ran_[at].phase, phases[at]);
    EXPECT_EQ(ran_[at].frame, ran_.front().frame) << "all in the one frame";
  }
}

// Where a frame task is posted from, once its frame runs.
enum class PostedFrom : std::uint8_t {
  StartStep,      // a task of the frame's start
  GtkTick,        // GTK's own tick callback, in the update, before any step of ours
  LayoutStep,     // a task of the layout
  AfterPaintStep  // a task of the after-paint
};

struct CatchUpCase {
  const char* name;
  PostedFrom from;
  FrameStep step;
  FrameCatchUp catch_up;
  FramePhase runs_in;
  gint64 frames_later;
};

// Runs `post` once, from `from` in the widget's next frame.
void post_during(GtkWidget* widget, PostedFrom from, std::function<void()> post) {
  switch (from) {
    case PostedFrom::StartStep:
      return post_frame_step(widget, FrameStep::ListRowChanges, std::move(post),
                             FrameCatchUp::NextFrame);
    case PostedFrom::LayoutStep:
      return post_frame_step(widget, FrameStep::RowScroll, std::move(post),
                             FrameCatchUp::NextFrame);
    case PostedFrom::AfterPaintStep:
      return post_frame_step(widget, FrameStep::RowsLeftExpiry, std::move(post),
                             FrameCatchUp::NextFrame);
    case PostedFrom::GtkTick:
      gtk_widget_add_tick_callback(
          widget,
          +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          new std::function<void()>(std::move(post)),
          +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      return;
  }
}

// A task posted once its phase has begun in the frame under way runs in a later phase of that
// frame when asked to catch up, or in its phase's next pass: the layout's in the same frame, the
// others' in the next frame. Cases that would wait for the next frame with `ThisFrame` are left
// out: its idle may come before that frame.
TEST_F(FrameCoordinator, ATaskPostedDuringAFrameRunsInTheNextPassThatCanStillShowIt) {
  const CatchUpCase cases[] = {
      {"start step from the start", PostedFrom::StartStep, FrameStep::ListFollowUp,
       FrameCatchUp::ThisFrame, FramePhase::Update, 0},
      {"start step from the update", PostedFrom::GtkTick, FrameStep::ListFollowUp,
       FrameCatchUp::ThisFrame, FramePhase::Layout, 0},
      {"start step from the layout", PostedFrom::LayoutStep, FrameStep::ListFollowUp,
       FrameCatchUp::ThisFrame, FramePhase::Layout, 0},
      {"layout step from the update", PostedFrom::GtkTick, FrameStep::PinnedRow,
       FrameCatchUp::ThisFrame, FramePhase::Layout, 0},
      {"after-paint step from the start", PostedFrom::StartStep, FrameStep::Capture,
       FrameCatchUp::ThisFrame, FramePhase::AfterPaint, 0},
      {"start step from the start, next frame", PostedFrom::StartStep, FrameStep::ListFollowUp,
       FrameCatchUp::NextFrame, FramePhase::Start, 1},
      {"update step from the update, next frame", PostedFrom::GtkTick, FrameStep::RowScrollRetry,
       FrameCatchUp::NextFrame, FramePhase::Update, 1},
      {"layout step from the update", PostedFrom::GtkTick, FrameStep::RowScroll,
       FrameCatchUp::NextFrame, FramePhase::Layout, 0},
      {"layout step from the layout", PostedFrom::LayoutStep, FrameStep::RowScroll,
       FrameCatchUp::NextFrame, FramePhase::Layout, 0},
      {"after-paint step from the layout", PostedFrom::LayoutStep, FrameStep::Capture,
       FrameCatchUp::NextFrame, FramePhase::AfterPaint, 0},
      {"after-paint step from the after-paint", PostedFrom::AfterPaintStep, FrameStep::Capture,
       FrameCatchUp::NextFrame, FramePhase::AfterPaint, 1},
  };
  GtkWidget* area = shown_area();
  for (const CatchUpCase& row : cases) {
    SCOPED_TRACE(row.name);
    ran_.clear();
    std::optional<gint64> posted_in;
    post_during(area, row.from, [&, area] {
      posted_in = frame_of(area);
      post_frame_step(area, row.step, record(area, "probe"), row.catch_up);
    });
    ASSERT_TRUE(qor_testing::pump_until([&] { return !ran_.empty(); }));
    pump_a_little();  // its idle, with `ThisFrame`, finds it run
    ASSERT_EQ(ran_.size(), 1u);
    ASSERT_TRUE(posted_in.has_value());
    EXPECT_EQ(ran_[0].phase, row.runs_in);
    EXPECT_EQ(ran_[0].frame, *posted_in + row.frames_later);
  }
}

// The first task of a window, posted from GTK's own tick in a frame: the coordinator made then
// still knows the phase under way, and the task catches up with that frame.
TEST_F(FrameCoordinator, AWindowsFirstTaskPostedDuringAFrameCatchesUpWithIt) {
  GtkWidget* area = shown_area();
  std::optional<gint64> posted_in;
  post_during(area, PostedFrom::GtkTick, [&, area] {
    posted_in = frame_of(area);
    post_frame_step(area, FrameStep::ListRowChanges, record(area, "row changes"));
  });
  ASSERT_TRUE(qor_testing::pump_until([&] { return !ran_.empty(); }));
  ASSERT_TRUE(posted_in.has_value());
  EXPECT_EQ(ran_[0].phase, FramePhase::Layout);
  EXPECT_EQ(ran_[0].frame, *posted_in);
}

// A layout step reads what GTK laid out in its pass, also in a popover realized after the
// window's coordinator was made (its own layout handler connected after the coordinator's).
TEST_F(FrameCoordinator, ALayoutStepReadsThePassesLayoutOfAPopoverRealizedLater) {
  GtkWidget* button = gtk_menu_button_new();
  GtkWidget* popover = gtk_popover_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 40, 40);
  gtk_popover_set_child(GTK_POPOVER(popover), area);
  gtk_menu_button_set_popover(GTK_MENU_BUTTON(button), popover);
  show_in_window(button);
  bool made = false;
  post_frame_step(button, FrameStep::ListRowChanges, [&] { made = true; });
  ASSERT_TRUE(qor_testing::pump_until([&] { return made; }));

  gtk_popover_popup(GTK_POPOVER(popover));
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(area) == 40; }));
  ASSERT_EQ(gtk_widget_get_frame_clock(area), gtk_widget_get_frame_clock(button));
  pump_a_little();
  gtk_widget_set_size_request(area, 90, 90);
  std::optional<int> read;
  post_frame_step(
      area, FrameStep::RowScroll, [&] { read = gtk_widget_get_width(area); },
      FrameCatchUp::NextFrame);
  ASSERT_TRUE(qor_testing::pump_until([&] { return read.has_value(); }));
  EXPECT_EQ(read, 90);
  // Closed before its window goes: one left open leaves GTK a tooltip timeout on a surface that
  // is gone by the time it runs.
  gtk_popover_popdown(GTK_POPOVER(popover));
  EXPECT_TRUE(qor_testing::pump_until([&] { return !gtk_widget_get_mapped(popover); }));
}

TEST_F(FrameCoordinator, APanickingTaskIsLoggedAndDroppedAndTheRestOfItsPhaseRuns) {
  qor_testing::CaptureLog log;
  GtkWidget* area = shown_area();
  int panicked = 0;
  post_frame_step(
      area, FrameStep::AwaitedRowFocus,
      [&] {
        ++panicked;
        qor::panic("task failed");
      },
      FrameCatchUp::NextFrame);
  post_frame_step(area, FrameStep::RowScroll, record(area, "after it"), FrameCatchUp::NextFrame);
  post_frame_step(area, FrameStep::AwaitedRowFocus, record(area, "its step"),
                  FrameCatchUp::NextFrame);
  ASSERT_TRUE(qor_testing::pump_until([&] { return ran_.size() == 2; }));
  EXPECT_EQ(names(), (std::vector<std::string>{"its step", "after it"}));
  EXPECT_EQ(panicked, 1);
  EXPECT_EQ(log.count(qor::Level::Error, "qor_spec::ffi_guard"), 1u);
  EXPECT_TRUE(log.contains(std::string(kContained) + "task failed"));
}

TEST_F(FrameCoordinator, TicksRunOncePerFrameUntilTheyAnswerFalsePanicOrAreRemoved) {
  qor_testing::CaptureLog log;
  GtkWidget* area = shown_area();
  // It keeps frames coming by itself: nothing else asks for them.
  std::vector<gint64> counted;
  add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock* clock) {
    counted.push_back(gdk_frame_clock_get_frame_counter(clock));
    return counted.size() < 4;
  });
  int panicked = 0;
  add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock*) -> bool {
    ++panicked;
    qor::panic("tick failed");
  });
  int removed_runs = 0;
  const guint removed = add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock*) {
    ++removed_runs;
    return true;
  });
  remove_frame_tick(removed);
  remove_frame_tick(removed);  // twice: nothing more
  // A tick removed by one of an earlier step, after its first frame.
  int later_runs = 0;
  const guint later = add_frame_tick(area, FrameStep::DropDownRowNames, [&](GdkFrameClock*) {
    ++later_runs;
    return true;
  });
  int remover_runs = 0;
  add_frame_tick(area, FrameStep::RowScrollRetry, [&](GdkFrameClock*) {
    if (++remover_runs < 2) return true;
    remove_frame_tick(later);
    return false;
  });

  ASSERT_TRUE(qor_testing::pump_until([&] { return counted.size() == 4; }));
  for (std::size_t at = 1; at < counted.size(); ++at) EXPECT_EQ(counted[at], counted[at - 1] + 1);
  EXPECT_EQ(panicked, 1);
  EXPECT_EQ(log.count(qor::Level::Error, "qor_spec::ffi_guard"), 1u);
  EXPECT_TRUE(log.contains(std::string(kContained) + "tick failed"));
  EXPECT_EQ(removed_runs, 0);
  EXPECT_EQ(remover_runs, 2);
  EXPECT_EQ(later_runs, 1);
  EXPECT_EQ(queued_frame_steps(area, FrameStep::FrameCallback), 0u);
  EXPECT_EQ(queued_frame_steps(area, FrameStep::FrameCallback), 0u);
}

// Ticks on a box's children, while a tick on the box counts the window's frames.
TEST_F(FrameCoordinator, ATickStopsWithItsWidgetAndWhenItsWidgetLeavesItsWindow) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* destroyed = gtk_drawing_area_new();
  GtkWidget* moved = gtk_drawing_area_new();
  gtk_box_append(GTK_BOX(box), destroyed);
  gtk_box_append(GTK_BOX(box), moved);
  show_in_window(box);
  auto held = std::make_shared<int>(0);
  int destroyed_runs = 0;
  int moved_runs = 0;
  add_frame_tick(destroyed, FrameStep::FrameCallback, [&, held](GdkFrameClock*) {
    ++destroyed_runs;
    return true;
  });
  add_frame_tick(moved, FrameStep::FrameCallback, [&](GdkFrameClock*) {
    ++moved_runs;
    return true;
  });
  ASSERT_TRUE(qor_testing::pump_until([&] { return destroyed_runs == 1 && moved_runs == 1; }));

  gtk_box_remove(GTK_BOX(box), destroyed);
  const auto kept = qor_core::GRef<GtkWidget>::retain(moved);
  gtk_box_remove(GTK_BOX(box), moved);
  show_in_window(moved);
  int frames = 0;
  add_frame_tick(box, FrameStep::FrameCallback, [&](GdkFrameClock*) { return ++frames < 3; });
  ASSERT_TRUE(qor_testing::pump_until([&] { return frames == 3 && held.use_count() == 1; }));
  EXPECT_EQ(destroyed_runs, 1);
  EXPECT_EQ(moved_runs, 1);
}

TEST_F(FrameCoordinator, ATickAddedBeforeItsWidgetIsRealizedStartsWithTheRealize) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_box_append(GTK_BOX(box), area);
  int runs = 0;
  add_frame_tick(area, FrameStep::FrameCallback, [&](GdkFrameClock* clock) {
    EXPECT_EQ(clock, gtk_widget_get_frame_clock(area));
    return ++runs < 2;
  });
  int removed_runs = 0;
  const guint removed = add_frame_tick(box, FrameStep::FrameCallback, [&](GdkFrameClock*) {
    ++removed_runs;
    return false;
  });
  remove_frame_tick(removed);
  show_in_window(box);
  ASSERT_TRUE(qor_testing::pump_until([&] { return runs == 2; }));
  EXPECT_EQ(removed_runs, 0);
}

// The tasks of a window closed before its next frame never run and release what they hold; one
// posted to catch up with its frame runs at its idle instead.
TEST_F(FrameCoordinator, TasksOfAWindowClosedBeforeTheirFrameAreDroppedUnrun) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* area = gtk_drawing_area_new();
  gtk_window_set_child(GTK_WINDOW(window), area);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(area) != FALSE; }));
  pump_a_little();

  auto held = std::make_shared<int>(0);
  int ran = 0;
  for (const FrameStep step :
       {FrameStep::ListRowChanges, FrameStep::RowScroll, FrameStep::Capture}) {
    post_frame_step(
        area, step, [&ran, held] { ++ran; }, FrameCatchUp::NextFrame);
  }
  add_frame_tick(area, FrameStep::FrameCallback, [&ran, held](GdkFrameClock*) {
    ++ran;
    return true;
  });
  bool caught_up = false;
  post_frame_step(area, FrameStep::ListRowChanges, [&caught_up, held] { caught_up = true; });
  gtk_window_destroy(GTK_WINDOW(window));
  ASSERT_TRUE(qor_testing::pump_until([&] { return held.use_count() == 1; }));
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(caught_up);
}

TEST_F(FrameCoordinator, WithoutAFrameClockATaskRunsWhenIdle) {
  GtkWidget* area = keep(gtk_drawing_area_new());
  bool ran = false;
  post_frame_step(
      area, FrameStep::RowScroll, [&] { ran = true; }, FrameCatchUp::NextFrame);
  EXPECT_EQ(running_frame_phase(area), std::nullopt);
  ASSERT_TRUE(qor_testing::pump_until([&] { return ran; }));
}

}  // namespace
}  // namespace qor_toolkit_gtk::frame_coordinator_gui_test
