// A replaced text keeps the caret by the change: common start and end are kept, and the caret
// goes after what lies between them in the new text.
#include "widgets/text_field_caret.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "input/signal_events.hpp"

namespace qor_toolkit_gtk {
namespace {

// Whether byte `at` of `text` starts a character (not a UTF-8 continuation byte).
bool starts_character(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

int caret_after_change(std::string_view before, std::string_view after) {
  std::size_t head = 0;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (head < shorter && before[head] == after[head]) ++head;
  // Back to a character boundary: a shared first byte of two different characters is no match.
  while (head > 0 && !(starts_character(before, head) && starts_character(after, head))) --head;
  std::size_t tail = 0;
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  while (tail > 0 && !(starts_character(before, before.size() - tail) &&
                       starts_character(after, after.size() - tail))) {
    --tail;
  }
  const std::string_view changed_up_to = after.substr(0, after.size() - tail);
  return static_cast<int>(
      g_utf8_strlen(changed_up_to.data(), static_cast<gssize>(changed_up_to.size())));
}

void replace_field_text(GtkEntry* entry, const char* text) {
  GtkEditable* editable = GTK_EDITABLE(entry);
  const std::string before = gtk_editable_get_text(editable);
  set_entry_text_quietly(entry, text);
  gtk_editable_set_position(editable, caret_after_change(before, text));
}

}  // namespace qor_toolkit_gtk
