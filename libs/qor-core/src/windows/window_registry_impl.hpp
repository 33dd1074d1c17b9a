#pragma once
// What the opening paths of the window registry share.

#include <optional>
#include <string>
#include <string_view>

#include "qor_core/window_registry.hpp"

namespace qor_core::detail {

// Clears every other record's active flag and appends the record, active, with its state signal
// and the effect that pushes the state to the native window (created under `owner`).
void add_window_record(NodeId root, qor_reactive::OwnerKey owner, WindowKind kind,
                       std::optional<std::string> key, std::optional<std::string> frame_key,
                       std::uint8_t role);
// Listens on the window's root for its state, activation and close reports.
void install_window_event_handler(NodeId root);
// Keeps the tree's front window in step with the records.
void sync_front_window();
// Gives the window's record the frame key and applies the frame remembered under it.
void restore_window_frame(NodeId root, std::string_view frame_key);
// Remembers the frame of a native window with a frame key, unless minimised or fullscreen.
void save_window_frame_of(const WindowRecord& record);

}  // namespace qor_core::detail
