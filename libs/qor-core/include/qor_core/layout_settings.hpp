#pragma once
// The thread's layout direction and reduce-motion setting, as layout and animation read them.

#include <optional>
#include <string_view>

namespace qor_core {

// True when placement mirrors: the stored direction, else decided once from "QOR_LOCALE"
// (unset or not valid text: left to right) and stored.
bool is_rtl();
void set_layout_direction(bool rtl);

// True when "QOR_TEST_FAST" or "QOR_REDUCE_MOTION" is exactly "1" (read once per process),
// else the system setting cached in the thread's state.
bool reduce_motion();
// Whether the two environment values force reduced motion: either one exactly "1".
bool reduce_motion_forced(std::optional<std::string_view> test_fast,
                          std::optional<std::string_view> reduce_motion);
// Caches the system's reduce-motion answer.
void set_system_reduce_motion(bool reduced);

// True for the locale tags of right-to-left languages ("ar_EG", "he-IL", "FA").
bool is_rtl_language(std::string_view locale);

}  // namespace qor_core
