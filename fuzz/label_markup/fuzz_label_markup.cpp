// Label markup from a text and arbitrary runs. Input: one byte n, then n runs of 8 bytes
// (start, end, flags, weight, scale, colour bytes), then the text. Every character that would
// open markup must come out escaped, so the output holds no "<" outside the tags we write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/label_markup.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 16;
  std::size_t at = 1;
  std::vector<qor_core::LabelRun> runs;
  for (std::size_t i = 0; i < count && at + 8 <= size; ++i, at += 8) {
    const std::uint8_t* r = data + at;
    qor_core::LabelRun run;
    run.start = r[0];
    run.end = r[1];
    run.style.italic = (r[2] & 1) != 0;
    run.style.monospace = (r[2] & 2) != 0;
    run.underline = (r[2] & 4) != 0;
    run.strike = (r[2] & 8) != 0;
    if (r[2] & 16) run.link = std::string(reinterpret_cast<const char*>(r + 5), 3);
    if (r[2] & 32) run.foreground = qor_core::Rgba{r[5] / 100.0, r[6] / 100.0, r[7] / 100.0, 1};
    if (r[2] & 64) run.style.font = qor_core::Font::sized(r[6]);
    run.style.weight = r[3] % 10 == 9 ? qor_core::FontWeight::Unset
                                        : static_cast<qor_core::FontWeight>(r[3] % 10);
    run.style.scale = r[4] == 0 ? 1.0 : r[4] / 37.0;
    runs.push_back(std::move(run));
  }
  const std::string_view text(reinterpret_cast<const char*>(data + at), size - at);
  const std::string markup = qor_toolkit_gtk::build_pango_markup(text, runs, 13.0);
  // Outside tags, no raw "<", ">" or quote may appear; inside them only our own attributes.
  bool in_tag = false;
  bool in_value = false;
  for (const char c : markup) {
    if (in_value) {
      if (c == '"')
        in_value = false;
      else if (c == '<' || c == '>')
        std::abort();
    } else if (in_tag) {
      if (c == '"')
        in_value = true;
      else if (c == '>')
        in_tag = false;
      else if (c == '<')
        std::abort();
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '>' || c == '"' || c == '\'') {
      std::abort();
    }
  }
  if (in_tag || in_value) std::abort();
  return 0;
}
