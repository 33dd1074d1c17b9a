// Checks of a label's styled runs against its text.
#include <fmt/format.h>

#include "qor_pieces/leaves/label.hpp"

namespace qor_pieces {
namespace {

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// Whether `offset` falls inside a character of `text` (never at its ends).
bool splits_character(std::string_view text, std::size_t offset) {
  // The two end tests come first, so the byte at the text's size is not read.
  return offset != 0 && offset != text.size() && is_utf8_continuation(text[offset]);
}

}  // namespace

// Offsets count bytes, and the end is exclusive. Runs may touch, as 0..2 and 2..4 do, and may be
// empty; the first broken rule is reported and nullopt means all runs passed.
std::optional<std::string> validate_label_runs(std::string_view text,
                                               const std::vector<qor_core::LabelRun>& runs) {
  std::size_t previous_end = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const qor_core::LabelRun& run = runs[i];
    if (run.start < previous_end) {
      return fmt::format(
          "run {} starts at {} but the previous run ends at {} — runs must be ascending and "
          "non-overlapping",
          i, run.start, previous_end);
    }
    previous_end = run.end;
    if (run.end > text.size()) {
      return fmt::format("run {} ends at {} but the text is {} bytes", i, run.end, text.size());
    }
    if (run.start > run.end) {
      return fmt::format("run {} has an inverted range {}..{}", i, run.start, run.end);
    }
    // Relies on the checks above, which keep both offsets within the text. In "aé", 3 bytes long,
    // a run 0..2 is refused because byte 2 continues the é, while 0..3 passes.
    if (splits_character(text, run.start) || splits_character(text, run.end)) {
      return fmt::format("run {} range {}..{} splits a multi-byte character", i, run.start,
                         run.end);
    }
  }
  return std::nullopt;
}

}  // namespace qor_pieces
