#pragma once

// The small inline markdown of labels: **strong** or __strong__, *emphasis* or _emphasis_,
// `code`, ~~strike~~, [text](target) links and backslash escapes of ASCII punctuation. Markup
// that never closes stays in the text as typed.

#include <string>
#include <string_view>
#include <vector>

#include "qor_core/font.hpp"
#include "qor_core/label_runs.hpp"

namespace qor_core {

struct InlineMarkdown {
  std::string text;            // what the label shows
  std::vector<LabelRun> runs;  // in text order, not overlapping, on character boundaries

  friend bool operator==(const InlineMarkdown&, const InlineMarkdown&) = default;
};

// Never fails. Time is at most quadratic in the source length, whatever the nesting.
InlineMarkdown parse_inline_markdown(std::string_view source, const Font& font);

namespace detail {
// Nesting deeper than this keeps further openers literal, which bounds the recursion.
inline constexpr int kMarkdownMaxDepth = 100;

// `remember_failures` off re-parses unclosed spans every time they are met, as the plain
// grammar does (exponential on nested unclosed openers); tests compare the two.
InlineMarkdown parse_inline_markdown(std::string_view source, const Font& font,
                                     bool remember_failures);
}  // namespace detail

}  // namespace qor_core
