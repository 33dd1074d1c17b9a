#pragma once

// The program's entry into the framework: qor_app::run wires the libraries together (the GTK
// launcher, the run hooks), prepares the process-wide services, opens the main window built
// from `content` and returns once the application has quit and DidExit has been emitted.

#include <utility>

#include "qor/function.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/node_id.hpp"

namespace qor_app {

// Builds the application's root piece under the main window's root node; called exactly once,
// after the tree is installed, with the main window's owner current.
using ContentFn = qor::UniqueFunction<void(qor_core::NodeId root)>;

// The exit status of a run whose exit line reports a failure (its last save failed).
inline constexpr int kExitFailed = 1;

// Runs the whole program on the calling (main) thread. Answers the process exit status: 0, or
// kExitFailed when the exit line reports a failure.
int run(qor_core::AppDescription description, ContentFn content, int argc, char** argv);

// The composition root alone: installs the link-time tables (element ids, renderers), the GTK
// launcher and the run hooks (first install wins).
void install_composition();

// The run sequence on whatever launcher and hooks are installed.
void run_app(qor_core::AppDescription description, ContentFn content);

// Width class 4 from 1600, 3 from 1200, 2 from 840, 1 from 600, else 0; height class 2 from
// 900, 1 from 480, else 0: the window's size classes, set on the root.
void set_root_size_class(qor_core::NodeId root, double width, double height);

}  // namespace qor_app
