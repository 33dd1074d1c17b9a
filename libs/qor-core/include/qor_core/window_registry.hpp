#pragma once
// The window registry: one record per open window (main, preferences, about and windows opened
// from a description), finding windows by key or focus, presenting, hiding and closing them,
// their state signal, and the quit rule when the last primary window closes. Main thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "qor_core/app_description.hpp"
#include "qor_core/frame_visibility.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/window_records.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

void register_main_description(AppDescription description);
std::optional<AppDescription> main_window_description();

// Registers the window the application's launch created.
void register_main_window(NodeId root, qor_reactive::OwnerKey owner);
// Opens (or presents again) the window a description names; a cover in the main window when
// the backend opens none.
NodeId open_window(AppDescription description, WindowContent content);

std::optional<NodeId> window_id_by_key(std::string_view key);
// Like window_id_by_key, but a cover answers with the main window's root.
std::optional<NodeId> window_root_for_key(std::string_view key);
NodeId active_window_or_root();
std::optional<NodeId> registered_main_window_id();
std::vector<NodeId> window_ids();
qor_reactive::Signal<std::uint64_t> windows_changed_signal();
// The window's state signal; writing it puts the native window into that state.
std::optional<qor_reactive::Signal<WindowState>> window_state_signal(NodeId root);
// Adds a callback run once the window has closed.
void on_window_close(NodeId root, qor::SharedFn<void()> callback);

void present_window(NodeId root);
void close_window(NodeId root);
void show_cover(NodeId root);
// The bookkeeping after a window has closed, and the quit rule.
void window_closed(NodeId root);
// Remembers the frames of the open windows that have a frame key (at WillTerminate).
void teardown_windows();
// The tray's Quit: closes every window, then WillTerminate and quit.
void quit_app();
void publish_status();
void set_status_hold_policy(StatusHoldPolicy policy);
void set_status_item_count(std::size_t count);

// Applies a remembered frame to the window: its origin only when the frame can be seen on a
// work area of the monitors (none: one monitor the size of the main window), its size always.
void apply_remembered_frame(NodeId root, const FrameRect& frame, bool maximized,
                            std::vector<FrameRect> work_areas);

// Notifies every reader of the window list.
void notify_windows_changed();

}  // namespace qor_core
