#pragma once
// What the opening paths of the window registry share.

#include <optional>
#include <string>

#include "qor_core/standard_windows.hpp"
#include "qor_core/window_registry.hpp"

namespace qor_core::detail {

// Clears every other record's active flag and appends the record, active, with its state signal
// and the effect that pushes the state to the native window (created under `owner`).
void add_window_record(NodeId root, qor_reactive::OwnerKey owner, WindowKind kind,
                       std::optional<std::string> key, std::optional<std::string> frame_key,
                       bool auxiliary);
// Listens on the window's root for its size, state, activation and close reports.
void install_window_event_handler(NodeId root);
// Listens on a cover for its size (kept in `size`, which its layout places the content at), its
// dismissal by the user and its close.
void install_cover_event_handler(NodeId root, CoverSize size, std::shared_ptr<bool> hidden);
// Keeps the tree's front window in step with the records.
void sync_front_window();
// Saves the frame of a native window that has a frame key, unless it is minimised or full
// screen or the backend cannot tell where it lies on the screen.
void remember_record_frame(const WindowRecord& record);

}  // namespace qor_core::detail
