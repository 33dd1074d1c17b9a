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

bool env_is_one(const char* name) { return qor::env_text(name) == "1"; }

}  // namespace

bool is_rtl() {
  auto appearance = tree_state().appearance.borrow_mut();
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

bool reduce_motion() {
  static const bool forced = env_is_one("QOR_TEST_FAST") || env_is_one("QOR_REDUCE_MOTION");
  return forced || tree_state().appearance.borrow()->reduce_motion;
}

}  // namespace qor_core
