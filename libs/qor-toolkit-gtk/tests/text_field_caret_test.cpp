/*
 * Runs caret_after_change over pairs of texts, before and after a change, and expects the caret at
 * the end of the changed part, counted in characters of the new text.
 */
#include "widgets/text_field_caret.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qor_toolkit_gtk {
namespace {

struct CaretCase {
  std::string_view what;
  std::string_view before;
  std::string_view after;
  int caret;
};

TEST(TextFieldCaret, GoesToTheEndOfWhatChanged) {
  constexpr CaretCase kCases[] = {
      {"an insertion at the end undone", "Banana pie", "Banana", 6},
      {"an insertion at the end redone", "Banana", "Banana pie", 10},
      {"an insertion in the middle undone", "Ba-nana", "Banana", 2},
      {"a deleted letter put back", "Bnana", "Banana", 2},
      {"a replaced word", "red apple", "green apple", 5},
      {"a text replaced whole", "milk", "bread", 5},
      {"a text emptied", "milk", "", 0},
      {"an empty text filled", "", "milk", 4},
      {"a repeated letter removed", "aaa", "aa", 2},
      {"characters counted, not bytes", "café", "café au lait", 12},
      {"a changed accent is one character", "café", "cafè", 4},
      {"a change before a multibyte tail", "xé", "yé", 1},
  };
  for (const CaretCase& c : kCases) {
    // From "red apple" to "green apple" the shared tail " apple" is 6 of the new text's 11
    // characters, so the caret is at 5. From "aaa" to "aa" head and tail overlap and the head
    // wins: 2, not 0.
    EXPECT_EQ(caret_after_change(c.before, c.after), c.caret) << c.what;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk
