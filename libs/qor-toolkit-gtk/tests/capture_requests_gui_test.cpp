// Paint-completion requests: which widgets may be captured, one frame step per request number,
// the dialog settle time, and capture slots that go with their widgets.
#include <gtest/gtest.h>

#include <chrono>
#include <variant>

#include "backend/dialog_presentation.hpp"
#include "capture_fixture.hpp"
#include "frames/frame_coordinator.hpp"
#include "images/image_records.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::capture_requests_gui_test {
namespace {

using capture_testing::ShownWindow;
using qor_core::CaptureCompleted;
using qor_core::CapturePending;
using qor_core::CaptureValue;

class CaptureRequests : public ::testing::Test {
 protected:
  void TearDown() override { qor::reset_thread_state_for_tests(); }
  GtkBackend backend_;
};

// Only the main content, a live window's content or a dialog's content is captured.
TEST_F(CaptureRequests, WidgetsOfNoLiveWindowAreRefused) {
  EXPECT_EQ(backend_.request_capture(nullptr, 1).error(), "no window to capture");

  ShownWindow shown(gtk_fixed_new());
  GtkWidget* content = gtk_window_get_child(shown.window());
  EXPECT_EQ(backend_.request_capture(G_OBJECT(content), 1).error(), "no window to capture");

  // The content of a window that was closed, still held by its node.
  qor_core::GRef<GtkWidget> orphan;
  {
    ShownWindow closed(gtk_fixed_new());
    orphan = qor_core::GRef<GtkWidget>::retain(gtk_window_get_child(closed.window()));
  }
  EXPECT_EQ(backend_.request_capture(G_OBJECT(orphan.get()), 1).error(), "no window to capture");
  EXPECT_EQ(image_records().capture_slots.size(), 0u);
}

TEST_F(CaptureRequests, OneFrameStepPerRequestNumberAndPaintedAfterThePaint) {
  ShownWindow shown(gtk_fixed_new());
  GtkWidget* content = gtk_window_get_child(shown.window());
  backend_.set_main_content(content);

  EXPECT_EQ(backend_.request_capture(nullptr, 5).value(), CaptureValue{CapturePending{}});
  EXPECT_EQ(backend_.request_capture(nullptr, 5).value(), CaptureValue{CapturePending{}});
  EXPECT_EQ(queued_frame_steps(content, FrameStep::Capture), 1u);

  ASSERT_TRUE(qor_testing::pump_until([&] {
    return backend_.request_capture(nullptr, 5).value() == CaptureValue{CaptureCompleted{}};
  }));
  EXPECT_EQ(queued_frame_steps(content, FrameStep::Capture), 0u);  // it went with its paint
  EXPECT_EQ(backend_.request_capture(nullptr, 5).value(), CaptureValue{CaptureCompleted{}});
  // A new number starts over.
  EXPECT_EQ(backend_.request_capture(G_OBJECT(content), 6).value(), CaptureValue{CapturePending{}});
}

TEST_F(CaptureRequests, AWidgetWithoutAFrameClockAnswersPending) {
  const auto loose = qor_core::GRef<GtkWidget>::retain(gtk_fixed_new());
  backend_.set_main_content(loose.get());
  EXPECT_EQ(backend_.request_capture(nullptr, 1).value(), CaptureValue{CapturePending{}});
  EXPECT_EQ(image_records().capture_slots.size(), 0u);
}

// A dialog animates in for 400 ms; a capture of it waits until then.
TEST(DialogCaptures, ADialogIsCapturedOnlyOnceSettled) {
  using namespace std::chrono_literals;
  const DialogClock::time_point now = DialogClock::now();
  struct Case {
    std::optional<DialogClock::duration> presented_ago;
    bool waits;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{100ms, true}, Case{399ms, true},
                        Case{400ms, false}, Case{2s, false}}) {
    DialogPresentation dialog;
    if (c.presented_ago) dialog.presented_at = now - *c.presented_ago;
    EXPECT_EQ(dialog_capture_waits(dialog, now), c.waits);
  }
}

// Unmounting a widget, or its finalization, takes its slot out of the map.
TEST_F(CaptureRequests, SlotsGoWithTheirWidgets) {
  ShownWindow shown(gtk_fixed_new());
  GtkWidget* fixed = gtk_window_get_child(shown.window());
  const std::size_t at_start = image_records().capture_slots.size();
  for (std::uint32_t cycle = 0; cycle < 1000; ++cycle) {
    GtkWidget* label = gtk_label_new("x");
    gtk_fixed_put(GTK_FIXED(fixed), label, 0, 0);
    backend_.set_main_content(label);
    ASSERT_TRUE(backend_.request_capture(nullptr, cycle).ok());
    ASSERT_EQ(image_records().capture_slots.size(), at_start + 1);
    backend_.unmount_node(qor_core::GRef<GObject>::retain(G_OBJECT(label)));
    ASSERT_EQ(image_records().capture_slots.size(), at_start) << cycle;
  }

  GtkWidget* label = gtk_label_new("finalized");
  gtk_fixed_put(GTK_FIXED(fixed), label, 0, 0);
  backend_.set_main_content(label);
  ASSERT_TRUE(backend_.request_capture(nullptr, 1).ok());
  EXPECT_EQ(image_records().capture_slots.size(), at_start + 1);
  gtk_fixed_remove(GTK_FIXED(fixed), label);  // the last reference
  EXPECT_EQ(image_records().capture_slots.size(), at_start);
}

}  // namespace
}  // namespace qor_toolkit_gtk::capture_requests_gui_test
