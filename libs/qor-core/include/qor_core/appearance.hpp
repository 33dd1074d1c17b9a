#pragma once
// The thread's layout direction and reduce-motion setting, as layout and animation read them.

namespace qor_core {

// True when placement mirrors: the stored direction, else decided once from "QOR_LOCALE"
// (unset or not valid text: left to right) and stored.
bool is_rtl();
void set_layout_direction(bool rtl);

// True when "QOR_TEST_FAST" or "QOR_REDUCE_MOTION" is exactly "1" (read once per process),
// else the system setting cached in the thread's state.
bool reduce_motion();

}  // namespace qor_core
