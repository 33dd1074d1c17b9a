// Scroll-to-row attempts over frames, the anchor that follows them, and the tree view's value.
#include "input/row_scrolling.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::uint32_t kLayoutFrames = 3;
constexpr std::uint32_t kEmptyFrames = 59;
constexpr std::uint32_t kAnchorFrames = 8;

double or_zero(double value) { return std::isnan(value) ? 0.0 : value; }

double scroll_limit(GtkAdjustment* adjustment) {
  return std::fmax(gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment),
                   0.0);
}

std::uint64_t row_count(GtkScrolledWindow* scrolled) {
  GtkWidget* child = gtk_scrolled_window_get_child(scrolled);
  if (child == nullptr || !GTK_IS_LIST_VIEW(child)) return 0;
  GtkSelectionModel* model = gtk_list_view_get_model(GTK_LIST_VIEW(child));
  return model != nullptr ? g_list_model_get_n_items(G_LIST_MODEL(model)) : 0;
}

// Moves the view by how far the anchored row sits from where the alignment wants it; answers
// whether a later frame must look again (the list's height can still grow by rows it had not
// laid out, which the limit kept the row short of).
bool follow_anchor(GtkScrolledWindow* scrolled, const qor::SharedFn<std::optional<double>()>& shift) {
  const std::optional<double> by = (*shift)();
  if (!by) return true;
  GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(scrolled);
  const double current = gtk_adjustment_get_value(vertical);
  const double value = std::fmin(std::fmax(current + or_zero(*by), 0.0), scroll_limit(vertical));
  if (std::fabs(value - current) < 0.5) return false;
  gtk_adjustment_set_value(vertical, value);
  return true;
}

// Follows the anchored row until it sits where the alignment wants it, looking again on the
// scrolled window's next frames while it moves. The tick lives with the scrolled window, so the
// bare pointer stays valid while it runs.
void follow_anchor_over_frames(GtkScrolledWindow* scrolled,
                               const qor::SharedFn<std::optional<double>()>& shift) {
  if (!follow_anchor(scrolled, shift)) return;
  add_frame_tick(GTK_WIDGET(scrolled), FrameStep::RowAnchorFollow,
                 [shift, scrolled, frames = std::uint32_t{0}](GdkFrameClock*) mutable {
                   return follow_anchor(scrolled, shift) && ++frames < kAnchorFrames;
                 });
}

// One attempt; answers whether to try again on the next frame. `laid_out`: it runs once GTK has
// laid the window out in this frame, so the rows stand where the current value puts them.
bool attempt(GtkScrolledWindow* scrolled, const RowScrollRequest& request, std::uint32_t frames,
             bool laid_out) {
  if (*request.pending != request.id) return false;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scrolled);
  switch (row_scroll_step(frames, row_count(scrolled), gtk_adjustment_get_upper(adjustment),
                          gtk_adjustment_get_page_size(adjustment))) {
    case RowScrollStep::Wait:
      return true;
    case RowScrollStep::GiveUp:
      *request.pending = 0;
      return false;
    case RowScrollStep::Apply:
      break;
  }
  *request.pending = 0;
  const double before = gtk_adjustment_get_value(adjustment);
  gtk_adjustment_set_value(adjustment, (*request.target_value)(adjustment, request.row));
  if (!request.anchor_shift) return false;
  if (laid_out && gtk_adjustment_get_value(adjustment) == before) {
    // The view stays where GTK's layout of this frame put it: the row is where it will be drawn,
    // and looking at it now spares the window a second layout, with its size asked again.
    follow_anchor_over_frames(scrolled, request.anchor_shift);
    return false;
  }
  // First in the layout GTK runs again for the new value in this frame: a row already in place
  // then asks for no frame after the one that shows it.
  post_frame_step(
      GTK_WIDGET(scrolled), FrameStep::RowScroll,
      [shift = request.anchor_shift, target = qor_core::GWeak<GObject>(G_OBJECT(scrolled))] {
        const qor_core::GRef<GObject> held = target.lock();
        if (held) follow_anchor_over_frames(GTK_SCROLLED_WINDOW(held.get()), shift);
      },
      FrameCatchUp::NextFrame);
  return false;
}

}  // namespace

RowScrollStep row_scroll_step(std::uint32_t frames, std::uint64_t rows, double upper, double page) {
  if (rows == 0) return frames > kEmptyFrames ? RowScrollStep::GiveUp : RowScrollStep::Wait;
  return frames > kLayoutFrames || upper > page ? RowScrollStep::Apply : RowScrollStep::Wait;
}

void start_scroll_to_row(GtkScrolledWindow* scrolled, RowScrollRequest request) {
  // The first attempt runs in the frame, once GTK has laid out the rows changed before it (the
  // list's height then counts them), so the frame that shows them shows them scrolled.
  // Without a frame clock it runs when idle, before any layout.
  const bool in_layout = gtk_widget_get_frame_clock(GTK_WIDGET(scrolled)) != nullptr;
  post_frame_step(
      GTK_WIDGET(scrolled), FrameStep::RowScroll,
      [target = qor_core::GWeak<GObject>(G_OBJECT(scrolled)), request = std::move(request),
       in_layout]() mutable {
        const qor_core::GRef<GObject> held = target.lock();
        if (!held) return;
        auto* scrolled = GTK_SCROLLED_WINDOW(held.get());
        if (!attempt(scrolled, request, 1, in_layout)) return;
        add_frame_tick(
            GTK_WIDGET(scrolled), FrameStep::RowScrollRetry,
            [scrolled, request = std::move(request), frames = std::uint32_t{1}](
                GdkFrameClock*) mutable { return attempt(scrolled, request, ++frames, false); });
      },
      FrameCatchUp::NextFrame);
}

std::optional<double> tree_row_scroll_value(double upper, double page, std::uint64_t count,
                                            std::optional<std::uint64_t> index) {
  if (count == 0 || !index) return std::nullopt;
  const double row = static_cast<double>(std::min(*index, count - 1));
  const double value = or_zero(upper) / static_cast<double>(count) * row;
  return std::fmax(std::fmin(or_zero(value), std::fmax(or_zero(upper) - or_zero(page), 0.0)), 0.0);
}

RowScrollRequest next_row_scroll_request(const std::shared_ptr<std::uint64_t>& pending,
                                         std::uint64_t& requests, std::uint64_t row) {
  RowScrollRequest request;
  request.pending = pending;
  request.id = ++requests;
  *request.pending = request.id;
  request.row = row;
  return request;
}

}  // namespace qor_toolkit_gtk
