// Key names of key events.
#include "input/key_names.hpp"

#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {

std::optional<std::string> key_name_of_keyval(guint keyval, GdkModifierType state) {
  switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return "ArrowLeft";
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return "ArrowRight";
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return "ArrowUp";
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return "ArrowDown";
    default:
      break;
  }
  // Arrows have returned by now, so Control+Left is still named. Shift is left out because some
  // keyboard layouts need it to type a digit.
  constexpr guint kBlocking = GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK;
  if ((state & kBlocking) != 0) return std::nullopt;
  const gunichar c = gdk_keyval_to_unicode(keyval);
  // Keys that stand for no character, such as function keys, give 0 here.
  if (c == 0) return std::nullopt;
  return digit_key_name(static_cast<char32_t>(c));
}

// Shift with Alt gives 1 | 4 = 5; Super and Meta leave no trace in the byte.
std::uint8_t key_modifier_byte(GdkModifierType state) {
  std::uint8_t bits = 0;
  if ((state & GDK_SHIFT_MASK) != 0) bits |= 1;
  if ((state & GDK_CONTROL_MASK) != 0) bits |= 2;
  if ((state & GDK_ALT_MASK) != 0) bits |= 4;
  return bits;
}

}  // namespace qor_toolkit_gtk
