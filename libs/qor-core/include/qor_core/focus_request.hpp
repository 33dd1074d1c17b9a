#pragma once
// Moving the keyboard focus to an element by its id, for a command whose result the user types
// into next (a new item's name field).

#include <string_view>

namespace qor_core {

// After the pending effects have built what the command changed, gives the keyboard focus to the
// element with this id (in the front window first). An element that never appears is logged at
// WARN and the focus stays where it is; without a main loop nothing happens. Main thread.
void focus_element(std::string_view element_id);

}  // namespace qor_core
