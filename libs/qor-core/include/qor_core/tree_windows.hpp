#pragma once
// Windows and presentation: opening, adopting, sizing, closing and presenting windows, their
// state and screen frame, and the split pane a window shows.

#include <optional>

#include "qor_core/app_description.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"
#include "qor_core/window_command.hpp"
#include "qor_core/window_opening.hpp"

namespace qor_core {

class TreeWindows : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  // Shows or hides the sidebar (`first`) and the content column (`second`) of a navigation node
  // shown as a split; false for a node without widget or a widget that is no split.
  bool set_split_pane_visible(NodeId node, bool first, bool second);
  // Flips the sidebar of a navigation node shown as a split (the sidebar toggle's action).
  bool toggle_split_pane(NodeId node);
  // A new window root shown by the native window the backend builds for `description`; listed
  // at `size` (the description's) when opened, removed again when failed.
  WindowOpening open_window(const AppDescription& description, bool transient, Size size);
  bool adopt_window_widget(NodeId node, GRef<GObject> widget, double width, double height);
  void discard_window(NodeId root);
  Size set_window_size(NodeId root, double width, double height);
  Size set_default_size(NodeId root, double width, double height);
  Size add_window(NodeId root, double width, double height);
  void remove_window(NodeId root);
  void close_window(NodeId node);
  void present_window(NodeId node);
  void set_window_state(NodeId node, const WindowCommand& request);
  std::optional<Rect> native_window_frame(NodeId node);
};

}  // namespace qor_core
