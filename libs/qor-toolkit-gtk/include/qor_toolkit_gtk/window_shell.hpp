#pragma once

// The window shell: the main application window built on the first "activate", the chrome of
// every window (standard header bar, overlay title bar with window controls, or none), its
// transparency and minimum size, documents opened from the desktop and the application hold.
// Main thread.

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/run_seams.hpp"

namespace qor_toolkit_gtk {

// One window the shell built.
struct ShellWindow {
  std::optional<double> title_bar_inset;                   // overlay title bar only: the bar height
  std::vector<qor_core::GRef<GtkWidget>> window_controls;  // overlay title bar: start, end side
  qor_core::GWeak<GtkWindow> window;
  qor_core::GRef<GtkWidget>
      header_bar;  // created for every window, shown only in the standard style
  bool has_top_bar = false;
  bool minimizable = true;
  bool maximizable = true;
};

// The exact style sheet that makes a "qor-transparent" window see-through.
inline constexpr std::string_view kTransparentWindowCss =
    "window.qor-transparent, window.qor-transparent > * { background: none; box-shadow: none; }";

// A window build_window_shell opened for a window root of the tree.
struct OpenedWindow {
  qor_core::GWeak<GtkWindow> window;
  qor_core::GWeak<GtkWidget> content;  // the root's content container
  std::uint64_t node = 0;
};

struct ShellThreadState {
  ShellThreadState() = default;
  // A hold still taken when the thread ends is given back to a living application.
  ~ShellThreadState();
  ShellThreadState(const ShellThreadState&) = delete;
  ShellThreadState& operator=(const ShellThreadState&) = delete;

  qor::BorrowCell<std::vector<ShellWindow>> windows;
  qor::BorrowCell<qor_core::GWeak<GApplication>> hold;
  // The tree's windows other than the main one, in the order they opened.
  qor::BorrowCell<std::vector<OpenedWindow>> opened;
  bool transparent_css_installed = false;
};
// This thread's shell record; panics after teardown has begun.
ShellThreadState& shell_state();

// A 64-bit float as a 32-bit size: rounded toward zero, clamped to the 32-bit signed range, NaN 0.
int clamp_to_int32(double value) noexcept;

// The natural height of `widget` for an unconstrained width.
int natural_height(GtkWidget* widget);

// What create_application_window builds.
struct ApplicationWindow {
  GtkWidget* window = nullptr;      // the AdwApplicationWindow (owned by the application)
  GtkWidget* content = nullptr;     // the GtkFixed that takes the window's child widgets
  GtkWidget* header_bar = nullptr;  // the AdwHeaderBar
};

// Builds a window for the application: title, default size, a fill cell holding the content
// GtkFixed inside a QorToolbarView, the chrome of assemble_window_content, the size report of
// the cell to `node` (all ones for the main window) and the window-state watchers.
ApplicationWindow create_application_window(GtkApplication* application,
                                            const qor_core::AppDescription& description,
                                            bool has_node, std::uint64_t node);

// Chooses the window's content by title-bar style, applies resizability, decoration,
// transparency and the minimum size, and tracks the window. Answers has-top-bar.
bool assemble_window_content(GtkWindow* window, GtkWidget* toolbar_view, GtkWidget* header_bar,
                             const qor_core::AppDescription& description);

// Appends the record, after dropping records whose window is gone. The window's destruction
// drops its record.
void track_window(ShellWindow record);
// Drops the records of `window` and of windows already gone, releasing the header bars and
// window controls they hold; the records of other live windows stay.
void drop_window_records(GtkWindow* window);
// A copy of the window's record, or none when the shell did not build it.
std::optional<ShellWindow> tracked_window(GtkWindow* window);
// None when untracked; 0 without a standard header bar; else the header bar's height.
std::optional<double> title_bar_height(GtkWindow* window);

// The "activate" payload: the content builder runs once with the first main window.
struct Activation {
  qor_core::WindowContentBuilder build;
  std::optional<qor_core::AppDescription> description;
  // The main window once built: a later activation (Loom started again) presents it.
  qor_core::GWeak<GtkWindow> main_window;
  // Makes the backend the content builder receives; it knows the main window's content.
  qor::UniqueFunction<std::unique_ptr<qor_core::Backend>(GtkWidget* content)> make_backend;
};
// Sizes the window for a content of width by height: the default size is the content plus the
// header bar at once, and the content's next allocation corrects it by the rest of the chrome.
void set_window_content_size(GtkWindow* window, double width, double height);

// With a capture scale the main window's default size is the description's plus the header
// bar's natural height (47 when it measures below 1); an idle task then puts the bar's allocated
// height in its place when that differs.
void correct_captured_size(GtkWindow* window, GtkWidget* header_bar,
                           const qor_core::AppDescription& description);

// With an icon in the description: that image becomes the icon of `window` and the default of
// every later window, under the name `icon_name` (the application's id). Nothing otherwise, or
// when the image cannot be found.
void apply_application_icon(GtkWindow* window, const qor_core::AppDescription& description,
                            std::string_view icon_name);

// The "activate" handler: builds the main window once; later activations build nothing and
// present the main window, shown again and raised even when it was minimised.
void assemble_shell_window(qor::BorrowCell<Activation>& activation, GtkApplication* application);

// The "open" handler: logs the URIs at DEBUG, queues them as documents, then activates the
// application (which builds the main window when none exists yet).
void on_open_request(std::span<GFile* const> files, GApplication* application);

// The tree's open-window operation: a window for the window root `node`, built like the main
// window (chrome, transparency, sizes, the content size report to the node), with close and
// activity reports to the node and the menu's actions; presented unless the description starts
// hidden. A presentation other than 0 asks for a dialog: the window is made transient for the
// parent found (an active window, the main window when active, the most recently activated
// window, the last visible one, the main window) and not resizable. The content container, or
// none when there is no application. `main_content` is the main window's content container.
GtkWidget* build_window_shell(std::uint64_t node, const qor_core::AppDescription& description,
                              std::uint8_t presentation, GtkWidget* main_content);
// The window build_window_shell opened around `content`, or null.
GtkWindow* opened_window_of(GtkWidget* content);
// Takes the window opened around `content` off the list, hides it and destroys it at idle
// (never inside the signal that led here); false when `content` is no such window's content.
bool release_opened_window(GtkWidget* content);

// Holds the application once (a second hold is the same hold), or releases the hold.
void set_application_hold(bool hold, GApplication* application);
bool application_held();

}  // namespace qor_toolkit_gtk
