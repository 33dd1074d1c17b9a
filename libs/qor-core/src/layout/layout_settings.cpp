/*
 * Keeps the current thread's layout direction and the system's reduce-motion answer in one record,
 * which the getters and setters borrow through layout_settings(). The direction is decided lazily:
 * the first is_rtl() on an undecided record reads QOR_LOCALE and stores the result, while
 * set_layout_direction() overwrites whatever is there.
 */
#include "qor_core/layout_settings.hpp"

#include <cstdint>

#include "layout/layout_settings_state.hpp"
#include "qor/env.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_state.hpp"
#include "qor_localization/locale_tags.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kLeftToRight = 0;
constexpr std::uint8_t kRightToLeft = 1;
constexpr std::uint8_t kUndecided = 2;

thread_local constinit qor::ThreadSlot<qor::BorrowCell<LayoutSettings>> settings_slot{
    "layout settings"};

}  // namespace

qor::BorrowCell<LayoutSettings>& layout_settings() { return record_beside_tree(settings_slot); }

bool is_rtl() {
  // Borrowed mutably although this is a query, since an undecided direction is written back below.
  auto settings = layout_settings().borrow_mut();
  if (settings->layout_direction == kUndecided) {
    const auto locale = qor::env_text("QOR_LOCALE");
    const bool rtl = locale && qor_localization::is_rtl_language(*locale);
    settings->layout_direction = rtl ? kRightToLeft : kLeftToRight;
  }
  return settings->layout_direction == kRightToLeft;
}

void set_layout_direction(bool rtl) {
  layout_settings().borrow_mut()->layout_direction = rtl ? kRightToLeft : kLeftToRight;
}

bool reduce_motion_forced(std::optional<std::string_view> test_fast,
                          std::optional<std::string_view> reduce_motion) {
  return test_fast == "1" || reduce_motion == "1";
}

bool reduce_motion() {
  // Both variables are read once per process, at the first call, so later changes to them go
  // unnoticed. The system's answer is read from the record at each call unless motion is already
  // forced off.
  static const bool forced =
      reduce_motion_forced(qor::env_text("QOR_TEST_FAST"), qor::env_text("QOR_REDUCE_MOTION"));
  return forced || layout_settings().borrow()->reduce_motion;
}

void set_system_reduce_motion(bool reduced) {
  layout_settings().borrow_mut()->reduce_motion = reduced;
}

bool is_rtl_language(std::string_view locale) { return qor_localization::is_rtl_language(locale); }

}  // namespace qor_core
