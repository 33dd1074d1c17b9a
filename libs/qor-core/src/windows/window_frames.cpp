// Remembered window frames: looked up when a window with a frame key opens, saved when it closes
// and when the application terminates.
#include <algorithm>
#include <utility>

#include "qor_core/backend.hpp"
#include "qor_core/monitor_record.hpp"
#include "qor_core/remembered_frames.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_windows.hpp"
#include "windows/window_registry_impl.hpp"
#include "windows/window_state.hpp"

namespace qor_core {
namespace {

// The work areas of the monitors the backend lists.
std::vector<FrameRect> monitor_work_areas() {
  // Despite its name, monitor_count returns the monitor records themselves. With no monitors the
  // result is empty, and apply_remembered_frame supplies a substitute area.
  const std::vector<MonitorRecord> monitors =
      with_tree([](Tree& tree) { return tree.backend().monitor_count(); });
  std::vector<FrameRect> areas;
  areas.reserve(monitors.size());
  for (const MonitorRecord& monitor : monitors) {
    const Rect& area = monitor.work_area;
    areas.push_back(FrameRect{area.x, area.y, area.width, area.height});
  }
  return areas;
}

}  // namespace

namespace detail {

// Only native windows with a frame key are remembered. It reads everything from the record passed
// in and not from the registry, so window_closed can call it after taking the record out.
void remember_record_frame(const WindowRecord& record) {
  if (!record.frame_key || !std::holds_alternative<window_kind::Native>(record.kind)) return;
  // Read untracked, so that saving a frame from inside an effect does not subscribe that effect to
  // the window's state.
  const WindowState state = record.state.get_untracked();
  // A minimised or full-screen window keeps the frame remembered before.
  if (state == WindowState::Minimized || state == WindowState::Fullscreen) return;
  const NodeId root = record.root;
  // Nothing without a tree to ask (the thread is shutting down) or a screen frame.
  const auto frames =
      try_with_tree([&](Tree& tree) -> std::optional<std::pair<Rect, std::optional<Rect>>> {
        std::optional<Rect> screen = TreeWindows(tree).native_window_frame(root);
        if (!screen) return std::nullopt;
        return std::pair{*screen, TreeLayout(tree).frame(root)};
      });
  // Two layers can be empty: the outer one when there is no tree, the inner one when the window
  // has no native frame. Either way the frame saved earlier stays as it was.
  if (!frames || !*frames) return;
  const auto& [screen, node] = **frames;
  // The position comes from the screen frame, the size from the root's layout when it has one. A
  // screen frame at 100, 80 of 820 by 640 with a root of 800 by 600 is saved as 100, 80, 800, 600.
  save_window_frame(
      *record.frame_key,
      WindowFrame{screen.x, screen.y, node ? node->width : screen.width,
                  node ? node->height : screen.height, state == WindowState::Maximized});
}

}  // namespace detail

void restore_window_frame(NodeId root, std::string_view frame_key) {
  bool found = false;
  {
    auto windows = window_registry().borrow_mut();
    for (WindowRecord& record : windows->registry.records) {
      if (record.root != root) continue;
      // The key is stored even if no frame has been saved under it yet; without it, closing the
      // window would save nothing.
      record.frame_key = std::string(frame_key);
      found = true;
      break;
    }
  }
  // An unknown root ends here, before anything is loaded. The borrow has ended too, which
  // apply_remembered_frame needs because it borrows the registry itself.
  if (!found) return;
  const std::optional<WindowFrame> frame = load_window_frame(frame_key);
  if (!frame) return;
  apply_remembered_frame(root, FrameRect{frame->x, frame->y, frame->width, frame->height},
                         frame->maximized, monitor_work_areas());
}

void remember_window_frame(NodeId root) {
  std::optional<WindowRecord> record;
  {
    auto windows = window_registry().borrow();
    const auto& records = windows->registry.records;
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const WindowRecord& r) { return r.root == root; });
    // Copied out so that the borrow ends before the tree is asked for the frame.
    if (found != records.end()) record = *found;
  }
  if (record) detail::remember_record_frame(*record);
}

// Saves the frames only: the records stay registered and no close callbacks run. It works on a
// copy of the list, so the registry is not borrowed while the tree is used.
void teardown_windows() {
  if (!tree_available()) return;
  std::vector<WindowRecord> records = window_registry().borrow()->registry.records;
  for (const WindowRecord& record : records) detail::remember_record_frame(record);
}

}  // namespace qor_core
