// One-shot frame ticks for the tree's frame callbacks.
#include "input/frame_ticks.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "frames/frame_coordinator.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr double kMicrosecondsPerSecond = 1e6;

struct TickRequest {
  bool ticked = false;
  guint id = 0;
};

}  // namespace

qor_core::TickGuard add_frame_callback(
    GtkWidget* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback) {
  auto request = std::make_shared<TickRequest>();
  request->id = add_frame_tick(
      widget, FrameStep::FrameCallback,
      [request, callback = std::move(callback)](GdkFrameClock* clock) mutable {
        request->ticked = true;
        const double seconds =
            static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / kMicrosecondsPerSecond;
        qor::UniqueFunction<void(const qor_core::FrameInfo&)> run = std::move(callback);
        // A one-shot tick has no previous frame to report a time for.
        run(qor_core::FrameInfo{std::nullopt, seconds});
        return false;
      });
  return qor_core::TickGuard([request] {
    if (!std::exchange(request->ticked, true)) remove_frame_tick(request->id);
  });
}

}  // namespace qor_toolkit_gtk
