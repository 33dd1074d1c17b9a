/*
 * Turns the sizes GTK allocates to cells into size events or into the visibility of a sidebar. The
 * reporters and the sidebar rule are closures that a cell runs on allocation once installed
 * through set_cell_width_callback. The sidebar rule measures the minimum widths, updates the
 * shared collapse state and leaves the widget change to a later frame step, which reads that state
 * again when it runs.
 */
#include "layout/cell_width_callbacks.hpp"

#include <utility>

#include "frames/frame_coordinator.hpp"
#include "qor/num.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {
namespace {

int minimum_width(const qor_core::GRef<GObject>& widget) {
  int minimum = 0;
  gtk_widget_measure(GTK_WIDGET(widget.get()), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr,
                     nullptr, nullptr);
  return minimum;
}

// Once GTK's layout of the split is done, in the layout GDK runs again for it: the frame that
// gave the split its new width is drawn with the sidebar it fits.
void post_sidebar_visibility(std::shared_ptr<SidebarSplit> split) {
  // Taken before the call because split is moved into the task within the same argument list.
  GtkWidget* paned = GTK_WIDGET(split->outer_paned.get());
  post_frame_step(
      paned, FrameStep::SidebarFit, [split = std::move(split)] { apply_sidebar_visibility(*split); },
      FrameCatchUp::NextFrame);
}

}  // namespace

void set_cell_width_callback(GtkWidget* cell, CellAllocateHook callback) {
  set_cell_allocate_hook(cell, std::move(callback));
}

CellAllocateHook size_reporter(std::uint64_t node) {
  return qor::share_fn<void(int, int)>([node](int width, int height) {
    if (width > 0 && height > 0)
      emit_event(node, qor_core::TreeEvent::Resized{1.0 * width, 1.0 * height});
  });
}

CellAllocateHook change_reporter(std::uint64_t node) {
  // Starting at 0 × 0, which is never reported, makes the first positive size count as a change.
  auto last = std::make_shared<std::pair<int, int>>(0, 0);
  return qor::share_fn<void(int, int)>([node, last](int width, int height) {
    if (width <= 0 || height <= 0 || *last == std::pair{width, height}) return;
    *last = {width, height};
    emit_event(node, qor_core::TreeEvent::Resized{1.0 * width, 1.0 * height});
  });
}

void apply_sidebar_visibility(SidebarSplit& split) {
  const bool show = !split.collapse.collapsed && !split.collapse.narrow;
  GtkWidget* sidebar = GTK_WIDGET(split.sidebar.get());
  // Skips the call when nothing changes, so a repeated run does not touch the visibility again.
  if (gtk_widget_is_visible(sidebar) != show) gtk_widget_set_visible(sidebar, show);
  if (show) {
    gtk_paned_set_position(GTK_PANED(split.outer_paned.get()),
                           qor::sat_cast<int>(split.collapse.outer_position));
  }
}

CellAllocateHook sidebar_collapse_rule(std::shared_ptr<SidebarSplit> split) {
  return qor::share_fn<void(int, int)>([split](int width, int) {
    SidebarCollapse& state = split->collapse;
    // While the sidebar is collapsed the width is ignored, so the narrow flag keeps its last
    // value.
    if (width <= 0 || state.collapsed) return;
    const double main_min = minimum_width(split->main);
    // The sidebar's minimum only matters while the sidebar is shown.
    const double sidebar_min = state.narrow ? 0 : minimum_width(split->sidebar);
    if (apply_sidebar_width(state, width, main_min, sidebar_min)) post_sidebar_visibility(split);
  });
}

}  // namespace qor_toolkit_gtk
