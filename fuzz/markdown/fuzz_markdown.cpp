// Inline markdown of labels: any bytes parse, and the runs are ordered, non-empty, inside the
// text and (for valid UTF-8) on character boundaries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qor/utf8.hpp"
#include "qor_core/markdown.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const qor_core::InlineMarkdown parsed = qor_core::parse_inline_markdown(source, qor_core::Font{});
  const bool valid = qor::utf8_valid(source);
  std::size_t previous_end = 0;
  for (const qor_core::LabelRun& run : parsed.runs) {
    if (run.start < previous_end || run.start >= run.end || run.end > parsed.text.size()) {
      std::abort();
    }
    if (valid && (!qor::is_char_boundary(parsed.text, run.start) ||
                  !qor::is_char_boundary(parsed.text, run.end))) {
      std::abort();
    }
    previous_end = run.end;
  }
  return 0;
}
