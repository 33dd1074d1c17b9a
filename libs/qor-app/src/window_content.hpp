#pragma once

// What runs once the main window exists: the tree is created and installed, the root gets its
// size classes and window handler, the application's content is built under the main window's
// owner, the first layout is committed and the start-up tasks are posted (documents, URLs, the
// deep link, and QOR_AUTODRIVE 800 ms later). Main thread.

#include "qor_app/run.hpp"
#include "qor_core/run_seams.hpp"

namespace qor_app {

// The content builder the launcher runs on the first activation.
qor_core::WindowContentBuilder window_content_builder(ContentFn content);

// The main window root's handler: undo/redo and edit commands, resizes, restored routes.
void on_window_event(qor_core::NodeId root, const qor_core::TreeEvent& event);

}  // namespace qor_app
