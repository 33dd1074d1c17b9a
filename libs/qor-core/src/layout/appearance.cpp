/*
 * Answers whether layout runs right to left and whether motion is reduced, from the thread's
 * stored appearance and environment variables.
 */
#include "qor_core/appearance.hpp"

#include <cstdint>

#include "qor/env.hpp"
#include "qor_core/tree_state.hpp"
#include "qor_localization/locale_tags.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kLeftToRight = 0;
constexpr std::uint8_t kRightToLeft = 1;
constexpr std::uint8_t kUndecided = 2;

}  // namespace

bool is_rtl() {
  auto appearance = tree_state().appearance.borrow_mut();
  // Decided once: a direction that was set or worked out earlier wins, and QOR_LOCALE is not read
  // again.
  if (appearance->layout_direction == kUndecided) {
    const auto locale = qor::env_text("QOR_LOCALE");
    const bool rtl = locale && qor_localization::is_rtl_language(*locale);
    appearance->layout_direction = rtl ? kRightToLeft : kLeftToRight;
  }
  return appearance->layout_direction == kRightToLeft;
}

void set_layout_direction(bool rtl) {
  tree_state().appearance.borrow_mut()->layout_direction = rtl ? kRightToLeft : kLeftToRight;
}

// Only the exact text "1" counts; an unset variable or "true" does not.
bool reduce_motion_forced(std::optional<std::string_view> test_fast,
                          std::optional<std::string_view> reduce_motion) {
  return test_fast == "1" || reduce_motion == "1";
}

bool reduce_motion() {
  // Read once per process, and a forced value cannot be undone by the stored setting.
  static const bool forced =
      reduce_motion_forced(qor::env_text("QOR_TEST_FAST"), qor::env_text("QOR_REDUCE_MOTION"));
  return forced || tree_state().appearance.borrow()->reduce_motion;
}

bool is_rtl_language(std::string_view locale) { return qor_localization::is_rtl_language(locale); }

}  // namespace qor_core
