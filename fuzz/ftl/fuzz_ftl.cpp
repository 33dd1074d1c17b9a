// Reads arbitrary catalog text and formats every message and attribute it names, with arbitrary
// arguments, in one of several locales. No formatted text passes the output bound of one call.
//
// Input: a locale choice byte, the FTL text, then after a NUL byte lines "name=value" (a value
// that reads as a number becomes a number argument).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/parse.hpp"
#include "qor_localization/bundle.hpp"
#include "qor_localization/locale_tags.hpp"

namespace {

// One call's output bound (1 MiB) and the fallback that ends a text cut there.
constexpr std::size_t kMaxOutput = (std::size_t{1} << 20) + 5;

constexpr std::string_view kTags[] = {"en", "fr", "ar", "ja", "de-CH", "tr", "not a tag", "ru"};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// Identifiers at the start of lines (messages) and after "." (attributes).
void collect_names(std::string_view text, std::vector<std::string>& ids,
                   std::vector<std::string>& attributes) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t line_end = text.find('\n', i);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(i, line_end - i);
    std::size_t start = line.find_first_not_of(' ');
    if (start != std::string_view::npos) {
      const bool attribute = line[start] == '.';
      if (attribute) ++start;
      std::size_t end = start;
      while (end < line.size() && ident_char(line[end])) ++end;
      if (end > start && ident_start(line[start])) {
        (attribute ? attributes : ids).emplace_back(line.substr(start, end - start));
      }
    }
    i = line_end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A locale's number formats and plural rules are loaded by its first message: done here for each
// locale, before the first input, whose time it would otherwise take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (std::size_t locale = 0; locale < std::size(kTags); ++locale) {
    std::string input(1, static_cast<char>(locale));
    input += "m = { $n ->\n    [one] { NUMBER($n) } day\n   *[other] { $n } days\n}\n";
    input += '\0';
    input += "n=2.5";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view tag = kTags[data[0] % std::size(kTags)];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.find('\0');
  const std::string_view ftl = input.substr(0, split);
  const std::string_view arg_text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  std::vector<std::pair<std::string, qor_localization::FluentValue>> raw;
  std::size_t i = 0;
  while (i < arg_text.size() && raw.size() < 16) {
    std::size_t end = arg_text.find('\n', i);
    if (end == std::string_view::npos) end = arg_text.size();
    const std::string_view line = arg_text.substr(i, end - i);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view value = line.substr(eq + 1);
      if (std::optional<double> number = qor::parse_f64(value)) {
        raw.emplace_back(std::string(line.substr(0, eq)),
                         qor_localization::FluentNumber{*number, {}});
      } else {
        raw.emplace_back(std::string(line.substr(0, eq)), std::string(value));
      }
    }
    i = end + 1;
  }
  const qor_localization::FormatArgs args = qor_localization::make_format_args(std::move(raw));

  const qor_localization::CatalogPair pairs[] = {{tag, ftl}};
  const qor_localization::BundleMap bundles = qor_localization::build_bundles(pairs);
  std::vector<std::string> ids;
  std::vector<std::string> attributes;
  collect_names(ftl, ids, attributes);
  if (ids.size() > 64) ids.resize(64);
  if (attributes.size() > 8) attributes.resize(8);
  const auto check = [](const std::optional<std::string>& text) {
    if (text && text->size() > kMaxOutput) std::abort();
  };
  for (const std::string& id : ids) {
    check(qor_localization::lookup_in_bundles(bundles, tag, id, args));
    for (const std::string& attribute : attributes) {
      check(qor_localization::lookup_in_bundles(bundles, tag, id + "." + attribute, args));
    }
  }
  return 0;
}
