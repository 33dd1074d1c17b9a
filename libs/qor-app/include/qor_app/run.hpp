#pragma once

// The program's entry into the framework: qor_app::run wires the libraries together (the GTK
// launcher, the run hooks), prepares the process-wide services, opens the main window built
// from `content` and returns once the application has quit and DidExit has been emitted.

#include <span>
#include <string_view>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/node_id.hpp"

namespace qor_app {

// Builds the application's root piece under the main window's root node; called exactly once,
// after the tree is installed, with the main window's owner current.
using ContentFn = qor::UniqueFunction<void(qor_core::NodeId root)>;

// The application's own element-id declarations, in table order. The program's declaration
// table, and so the catalogue automation reads, holds them first, then the framework's (settings,
// pieces). The records are the ones the application's pieces carry, and the table reads the
// array when it is first built, so both live as long as the process: constants, and a constant
// array of their addresses. An application without ids of its own passes {}.
using ElementIdDecls = std::span<const qor_core::ElementIdDecl* const>;

// The exit status of a run whose exit line reports a failure (its last save failed).
inline constexpr int kExitFailed = 1;

// Runs the whole program on the calling (main) thread. Answers the process exit status: 0, or
// kExitFailed when the exit line reports a failure.
//   qor_app::run(my_app::description(), my_app::ids::declarations(), my_app::build_root,
//                argc, argv);
int run(qor_core::AppDescription description, ElementIdDecls element_ids, ContentFn content,
        int argc, char** argv);

// The composition root alone: installs the link-time tables (the application's element ids,
// then the framework's; renderers), the GTK launcher and the run hooks. Once per process: the
// first call's ids are the program's.
void install_composition(ElementIdDecls application_ids);

// The run sequence on whatever launcher and hooks are installed.
void run_app(qor_core::AppDescription description, ContentFn content);

// The layout direction the run starts with: that of the language QOR_LOCALE asks for when it is
// set (a right-to-left request stands where the application has no texts in that language and
// the chosen locale falls back), else that of `chosen_locale`. A later change of language turns
// it through the toolkit's follower.
void set_start_layout_direction(std::string_view chosen_locale);

// Width class 4 from 1600, 3 from 1200, 2 from 840, 1 from 600, else 0; height class 2 from
// 900, 1 from 480, else 0: the window's size classes, set on the root.
void set_root_size_class(qor_core::NodeId root, double width, double height);

}  // namespace qor_app
