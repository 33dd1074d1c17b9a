#pragma once
// What opening a further window answers: the backend's native shell for a new window root, and
// the tree's result of Tree::open_window.

#include <cstdint>

#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

// Opened: a native window shows the root, whose content widget comes with it. Pending: the window
// is a dialog over the main window that builds its content later; the root is not listed and
// the content widget, if any, becomes the root's. Failed: no window (the backend opens none).
enum class WindowOpenForm : std::uint8_t { Opened = 0, Pending = 1, Failed = 2 };

struct WindowShell {
  WindowOpenForm form = WindowOpenForm::Failed;
  GRef<GObject> content;
};

struct WindowOpening {
  WindowOpenForm form = WindowOpenForm::Failed;
  NodeId root;  // none when failed
};

}  // namespace qor_core
