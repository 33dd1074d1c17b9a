/*
 * Maps a field's content kind and secrecy to GTK's input purpose and hints, and sets these on the
 * entry together with its visibility, editability and length limit.
 */
#include "widgets/text_field_options.hpp"

#include <algorithm>

namespace qor_toolkit_gtk {
namespace {

constexpr std::uint32_t kMaxEntryLength = 65535;

// The built-in operator on a C enum yields an integer, which C++ does not turn back into
// GtkInputHints by itself, so the combined flags need this cast.
constexpr GtkInputHints operator|(GtkInputHints a, GtkInputHints b) {
  return static_cast<GtkInputHints>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

constexpr GtkInputHints kPlain = GTK_INPUT_HINT_NO_SPELLCHECK | GTK_INPUT_HINT_NO_EMOJI;

}  // namespace

EntryInput entry_input(std::uint8_t kind, bool secure) {
  if (secure) {
    // Secrecy outranks the kind: a secure email field (2) becomes a password field, and kind 5
    // alone becomes a PIN.
    return {kind == 5 ? GTK_INPUT_PURPOSE_PIN : GTK_INPUT_PURPOSE_PASSWORD,
            GTK_INPUT_HINT_PRIVATE | kPlain};
  }
  switch (kind) {
    case 1:
      return {GTK_INPUT_PURPOSE_NAME,
              GTK_INPUT_HINT_UPPERCASE_WORDS | GTK_INPUT_HINT_NO_SPELLCHECK};
    case 2:
      return {GTK_INPUT_PURPOSE_EMAIL, GTK_INPUT_HINT_LOWERCASE | kPlain};
    case 3:
      return {GTK_INPUT_PURPOSE_URL, GTK_INPUT_HINT_LOWERCASE | kPlain};
    case 4:
      return {GTK_INPUT_PURPOSE_PHONE, kPlain};
    case 5:
      return {GTK_INPUT_PURPOSE_DIGITS, kPlain};
    case 6:
      return {GTK_INPUT_PURPOSE_NUMBER, kPlain};
    case 7:
    case 10:
      return {GTK_INPUT_PURPOSE_FREE_FORM, kPlain};
    case 8:
    case 9:
      return {GTK_INPUT_PURPOSE_PASSWORD, GTK_INPUT_HINT_PRIVATE | kPlain};
    default:
      return {};
  }
}

int entry_max_length(const qor_core::TextEntryOptions& options) {
  if (!options.max_length) return 0;
  // The limit is cut before the cast, so a huge unsigned value cannot turn negative: 70000 gives
  // 65535, 20 stays 20.
  return static_cast<int>(std::min(*options.max_length, kMaxEntryLength));
}

void apply_text_field_options(GtkWidget* widget, const qor_core::TextEntryOptions& options) {
  if (widget == nullptr || !GTK_IS_ENTRY(widget)) return;
  GtkEntry* entry = GTK_ENTRY(widget);
  gtk_entry_set_visibility(entry, !options.secure);
  const EntryInput input = entry_input(static_cast<std::uint8_t>(options.kind), options.secure);
  gtk_entry_set_input_purpose(entry, input.purpose);
  gtk_entry_set_input_hints(entry, input.hints);
  gtk_editable_set_editable(GTK_EDITABLE(entry), !options.read_only);
  gtk_entry_set_max_length(entry, entry_max_length(options));
}

}  // namespace qor_toolkit_gtk
