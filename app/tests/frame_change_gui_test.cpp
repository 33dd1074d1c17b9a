// A change made while a frame is in progress, on Loom's real window: the first add of a run, made
// from a frame-clock tick (as an animation makes its changes) or from the clock's flush of events
// (where GDK hands input over), shows its new row in the list, scrolled into view, within two
// frames of the frame that made it. Frames are counted with the clock's counter, never with time.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app_root.hpp"
#include "commands.hpp"
#include "frame_count.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::frame_change_gui_test {
namespace {

using namespace std::chrono_literals;

constexpr int kItems = 1000;
// What the list shows for an item that has no name yet, as a new one.
constexpr std::string_view kNewRowTitle = "Untitled";

// Where in its frame the add is made.
enum class MadeIn : std::uint8_t { Tick, FlushEvents, Layout };

std::string made_in_name(const testing::TestParamInfo<MadeIn>& info) {
  switch (info.param) {
    case MadeIn::Tick:
      return "Tick";
    case MadeIn::FlushEvents:
      return "FlushEvents";
    case MadeIn::Layout:
      return "Layout";
  }
  return "Unknown";
}

// Whether `row` is drawn whole inside the visible area of the scrolled window around it.
bool in_view(GtkWidget* row) {
  if (row == nullptr || !gtk_widget_get_mapped(row) || !gtk_widget_get_child_visible(row)) {
    return false;
  }
  GtkWidget* scrolled = gtk_widget_get_ancestor(row, GTK_TYPE_SCROLLED_WINDOW);
  graphene_rect_t bounds;
  if (scrolled == nullptr || !gtk_widget_compute_bounds(row, scrolled, &bounds)) return false;
  const auto height = static_cast<float>(gtk_widget_get_height(scrolled));
  return bounds.size.height > 0 && bounds.origin.y >= -0.5F &&
         bounds.origin.y + bounds.size.height <= height + 0.5F;
}

// The add, the frame that made it, and the first frame that ended with the new row in view.
struct Probe {
  const model::Scene* scene = nullptr;
  GtkWidget* window = nullptr;
  bool added = false;
  std::optional<gint64> made_in;  // the counter as the frame that made the add ends
  std::optional<gint64> shown_in;
  gint64 last_painted = 0;

  void add() {
    if (std::exchange(added, true)) return;
    // As the framework runs a command's handler: in one batch.
    qor_reactive::batch([&] { (*add_item_handler(*scene))(); });
  }

  // The clock counts a frame from its start, after it has flushed the events: the counter is read
  // as the frame ends.
  void painted(GdkFrameClock* clock) {
    last_painted = gdk_frame_clock_get_frame_counter(clock);
    if (!added) return;
    if (!made_in) made_in = last_painted;
    if (!shown_in && in_view(test_support::list_row_titled(window, kNewRowTitle))) {
      shown_in = last_painted;
    }
  }
};

// Makes the add once, from the clock's signal it is connected to.
void add_from_signal(GdkFrameClock*, gpointer data) { static_cast<Probe*>(data)->add(); }

class LoomFrameChange : public test_support::LoomWindowTest,
                        public testing::WithParamInterface<MadeIn> {
 protected:
  LoomFrameChange() : LoomWindowTest("dev.qor.loom.FrameChangeTest") {}

  // Loom's Items holding `kItems` named items, the list at its top, drawn and still.
  RootContent show_many() { return show_numbered_items_still(kItems, std::nullopt); }
};

TEST_P(LoomFrameChange, TheFirstAddShowsItsRowWithinTwoFrames) {
  const RootContent content = show_many();
  if (HasFailure()) return;
  test_support::FrameCount(GTK_WIDGET(main_.window)).wait_until_still();
  ASSERT_EQ(test_support::list_row_titled(GTK_WIDGET(main_.window), kNewRowTitle), nullptr);

  Probe probe{&content.scene, GTK_WIDGET(main_.window)};
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(main_.window));
  const gulong painted =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                         static_cast<Probe*>(data)->painted(clock);
                       }),
                       &probe);
  gulong in_phase = 0;
  switch (GetParam()) {
    case MadeIn::Tick:
      gtk_widget_add_tick_callback(
          GTK_WIDGET(main_.window),
          +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            static_cast<Probe*>(data)->add();
            return G_SOURCE_REMOVE;
          },
          &probe, nullptr);
      break;
    case MadeIn::FlushEvents:
      in_phase = g_signal_connect(clock, "flush-events", G_CALLBACK(&add_from_signal), &probe);
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
      break;
    case MadeIn::Layout:
      // After GTK has laid the window out in that frame, as a handler reading the layout would.
      in_phase = g_signal_connect(clock, "layout", G_CALLBACK(&add_from_signal), &probe);
      gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
      break;
  }
  // The clock runs frames while a change is still to be drawn; a window that stops drawing with
  // the row out of view fails at the deadline.
  const bool settled = qor_testing::pump_until(
      [&] { return probe.shown_in || (probe.made_in && probe.last_painted > *probe.made_in + 2); },
      10s);
  if (in_phase != 0) g_signal_handler_disconnect(clock, in_phase);
  g_signal_handler_disconnect(clock, painted);
  ASSERT_TRUE(probe.made_in.has_value()) << "no frame made the add";
  EXPECT_TRUE(settled) << "the window stopped drawing before the new row was in view";
  ASSERT_TRUE(probe.shown_in.has_value())
      << "the new row was not in view two frames after the add (frame " << *probe.made_in
      << ", last painted " << probe.last_painted << ")";
  EXPECT_LE(*probe.shown_in, *probe.made_in + 2) << "frame that made the add: " << *probe.made_in;
}

INSTANTIATE_TEST_SUITE_P(InAFrame, LoomFrameChange,
                         testing::Values(MadeIn::Tick, MadeIn::FlushEvents, MadeIn::Layout),
                         made_in_name);

}  // namespace
}  // namespace qorapp::frame_change_gui_test
