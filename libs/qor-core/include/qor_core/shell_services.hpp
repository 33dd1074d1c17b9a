#pragma once
// What the application shows outside its windows: tray items, and the launcher's badge and
// progress. Each call forwards to the backend of the thread's tree; main thread.

#include <cstdint>
#include <optional>
#include <vector>

#include "qor/expected.hpp"
#include "qor_core/status_item.hpp"

namespace qor_core {

// The launcher's progress bar: hidden, shown, or shown and asking for attention.
enum class LauncherProgress : std::uint8_t { Hidden = 0, Shown = 2, Urgent = 4 };

// Brings the tray in line with `items` (an item no longer listed goes) and counts them for the
// quit rule: while items exist, closing the last window does not end the application.
qor::Expected<qor::Unit> start_tray(std::vector<StatusItem> items);

// None hides the badge; 0 hides it too.
void set_badge_count(std::optional<std::uint64_t> count);

// The value is a fraction of 1; it is kept within 0 and 1 on the way out.
void set_launcher_progress(LauncherProgress progress, double value);

}  // namespace qor_core
