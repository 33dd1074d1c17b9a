/*
 * Supplies the parser for text keys, which accepts every text, so "" yields a value too.
 */
#include "qor_pieces/nav/section_value.hpp"

namespace qor_pieces {

SectionKeyParser text_section_parser() {
  return qor::share_fn<std::optional<SectionValue>(std::string_view)>(
      [](std::string_view text) -> std::optional<SectionValue> {
        return SectionValue(std::string(text));
      });
}

}  // namespace qor_pieces
