// Remembered window frames: applied when a window with a frame key opens, saved when it closes
// and when the application terminates.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/remembered_frames.hpp"
#include "qor_core/tree_access.hpp"
#include "windows/window_registry_impl.hpp"

namespace qor_core {
namespace {

// What can be read of the window's frame now: its laid-out size, and its screen position when
// the backend can tell it.
struct ReadFrame {
  Rect size;
  std::optional<Rect> screen;
};

// None without a tree to ask (the thread is shutting down) or a frame for the root.
std::optional<ReadFrame> read_frame(NodeId root) {
  std::optional<std::optional<ReadFrame>> read =
      try_with_tree([&](Tree& tree) -> std::optional<ReadFrame> {
        tree.commit_layout();  // a size the window reported since the last layout counts
        const std::optional<Rect> frame = tree.frame(root);
        if (!frame) return std::nullopt;
        return ReadFrame{*frame, tree.native_window_frame(root)};
      });
  return read ? *read : std::nullopt;
}

}  // namespace

namespace detail {

void restore_window_frame(NodeId root, std::string_view frame_key) {
  bool found = false;
  {
    auto windows = tree_state().windows.borrow_mut();
    for (WindowRecord& record : windows->registry.records) {
      if (record.root != root) continue;
      record.frame_key = std::string(frame_key);
      found = true;
      break;
    }
  }
  if (!found) return;
  const std::optional<WindowFrame> remembered = load_window_frame(frame_key);
  if (!remembered) return;
  // No monitor list the core can read: the main window stands for the screen.
  apply_remembered_frame(
      root, FrameRect{remembered->x, remembered->y, remembered->width, remembered->height},
      remembered->maximized, {});
}

// A toolkit that cannot tell where a window is on the screen (GTK on X11 and Wayland) still has
// its size and maximised state remembered: the position of the earlier line is kept (0, 0 for a
// first save). While maximised, the size to return to is the remembered one, not the screen's.
void save_window_frame_of(const WindowRecord& record) {
  if (!record.frame_key || !std::holds_alternative<window_kind::Native>(record.kind)) return;
  const WindowState state = record.state.get_untracked();
  if (state == WindowState::Minimized || state == WindowState::Fullscreen) return;
  const std::optional<ReadFrame> read = read_frame(record.root);
  if (!read) return;
  const bool maximized = state == WindowState::Maximized;
  const std::optional<WindowFrame> earlier = load_window_frame(*record.frame_key);
  WindowFrame frame{0, 0, read->size.width, read->size.height, maximized};
  if (read->screen) {
    frame.x = read->screen->x;
    frame.y = read->screen->y;
  } else if (earlier) {
    frame.x = earlier->x;
    frame.y = earlier->y;
  }
  if (maximized && earlier) {
    frame.width = earlier->width;
    frame.height = earlier->height;
  }
  save_window_frame(*record.frame_key, frame);
}

}  // namespace detail

void teardown_windows() {
  std::vector<WindowRecord> records;
  {
    auto windows = tree_state().windows.borrow();
    for (const WindowRecord& record : windows->registry.records) {
      if (record.frame_key && std::holds_alternative<window_kind::Native>(record.kind)) {
        records.push_back(record);
      }
    }
  }
  for (const WindowRecord& record : records) detail::save_window_frame_of(record);
}

}  // namespace qor_core
