#pragma once

// The program as a GTK application: the AdwApplication with its "quit" action on "<Primary>q",
// its signals and theme start-up, the application id and argument list, the window-state
// requests with their settled report, and the launcher the composition root installs. Main
// thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qor/app_dirs.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/run_seams.hpp"

namespace qor_toolkit_gtk {

class GtkBackend;

// QOR_APP_ID's value when GLib accepts it as an application id; otherwise the program's built-in
// id (qor::built_in_app_id), so the window, the preference store and the desktop file agree,
// with a WARN line when a value was given.
std::string application_id_from(std::optional<std::string_view> value);

// Names the program after the application: its id as the program name (the window's WM_CLASS),
// and the description's name (its title when it has none) as the name users read. The name is
// set once per process.
void name_the_process(const qor_core::AppDescription& description, std::string_view id);

// "qor", then "--" and the documents when there are any.
std::vector<std::string> gtk_argument_list(std::span<const std::string> documents);

// Adds the application's "quit" action, bound to "<Primary>q"; the action holds the application
// until it is removed from it.
qor_core::GRef<GSimpleAction> add_quit_action(GtkApplication* application);

// Makes the Edit menu's cut, copy, paste and select all act on the focused widget of the active
// window (the one that had the focus before a menu of the bar took it).
void install_edit_command_handler();

// The backend of a window's content widget: the renderers draw into `content`, and native
// events go to the core's event road.
std::unique_ptr<GtkBackend> make_main_backend(qor_contract::RendererRegistry renderers,
                                              GtkWidget* content);

// Creates the AdwApplication, connects its signals and "quit" action, runs it with the argument
// list and returns when it has quit. `make_backend` builds the main window's backend around its
// content widget; `build` then runs once with it. `ending` runs after the main loop, while
// SIGTERM, SIGINT and SIGHUP are still caught; after it they do nothing for the rest of the
// process, which only tears down (a program it starts gets their default actions).
void run_gtk_application(const qor_core::AppDescription& description,
                         qor_core::WindowContentBuilder build,
                         qor_contract::RendererRegistry renderers,
                         qor_core::AppEnding ending = nullptr);

// The "startup" theme set-up: animations, appearance watchers, colour scheme, the application
// style sheet and text direction.
void theme_startup();
inline constexpr std::string_view kApplicationCss =
    "viewport { background-color: @view_bg_color; }";

// Asks the window manager for a window state (Normal 0, Minimized 1, Maximized 2, Fullscreen 3)
// and reports the settled state 1000 ms later.
void request_window_state(GtkWindow* window, std::uint8_t state);

// Installs the GTK launcher in the core's launcher slot; the first launcher stays.
bool install_backend_launcher();

}  // namespace qor_toolkit_gtk
