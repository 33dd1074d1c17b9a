#pragma once

// A count of the changes that may change how large text is drawn without any widget's own
// options changing: a style sheet added to the display or reloaded, a setting of GTK changed
// (fonts, resolution, theme), the style manager's colours or contrast, the application's
// language. Whatever keeps sizes measured in text keys them by it. Main thread.

#include <cstdint>

#include "qor/function.hpp"

namespace qor_toolkit_gtk {

// The count now; it only grows.
std::uint64_t style_generation();

// Counts a change and tells every follower, at once.
void style_changed();

// Told at each change, for as long as the thread's records live. The first follower also starts
// the watch on GTK's settings and the style manager.
void follow_style_changes(qor::SharedFn<void()> follower);

}  // namespace qor_toolkit_gtk
