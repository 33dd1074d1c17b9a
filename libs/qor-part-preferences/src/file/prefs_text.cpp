// The text form of the preference store: escapes and lines.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "qor/utf8.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "store_entries_impl.hpp"

namespace qor_part_preferences {
namespace {

void insert_line(PrefsMap& entries, std::string_view line) {
  if (line.empty()) return;
  std::size_t separator = line.find('=');
  if (separator == std::string_view::npos) return;
  // Escaped keys hold no raw "=", so the first one ends the key; blanks belong to key and value.
  entries.insert_or_assign(prefs_unescape(line.substr(0, separator)),
                           prefs_unescape(line.substr(separator + 1)));
}

// The bytes the store escapes, and what each is written as.
constexpr std::array<char, 4> kEscaped{'\\', '=', '\n', '\r'};
constexpr std::array<std::string_view, 4> kEscapes{"\\\\", "\\e", "\\n", "\\r"};

// Where `c` is next in `text` from `from`, or the text's size.
std::size_t next_of(std::string_view text, char c, std::size_t from) noexcept {
  if (from >= text.size()) return text.size();
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace

void append_prefs_escaped(std::string& out, std::string_view text) {
  // Values can be whole documents (a list of items as JSON): the next byte of each kind to escape
  // is found by memchr and kept until it is passed, and the runs between them are copied whole.
  std::array<std::size_t, kEscaped.size()> next{};
  for (std::size_t kind = 0; kind < kEscaped.size(); ++kind) {
    next[kind] = next_of(text, kEscaped[kind], 0);
  }
  std::size_t at = 0;
  for (;;) {
    const auto first =
        static_cast<std::size_t>(std::min_element(next.begin(), next.end()) - next.begin());
    const std::size_t special = next[first];
    out.append(text.substr(at, special - at));
    if (special == text.size()) return;
    out += kEscapes[first];
    at = special + 1;
    next[first] = next_of(text, kEscaped[first], at);
  }
}

std::string prefs_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_prefs_escaped(escaped, text);
  return escaped;
}

std::string prefs_unescape(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\') {
      plain += c;
      continue;
    }
    if (++i == text.size()) break;  // a final lone backslash is dropped
    switch (text[i]) {
      case 'e':
        plain += '=';
        break;
      case 'n':
        plain += '\n';
        break;
      case 'r':
        plain += '\r';
        break;
      default:
        // "\\" gives a backslash; any other escaped byte stands for itself. Only the ASCII
        // backslash is dropped, so a multi-byte character after it stays whole.
        plain += text[i];
    }
  }
  return plain;
}

std::optional<PrefsMap> prefs_parse(std::string_view bytes) {
  if (!qor::utf8_valid(bytes)) return std::nullopt;
  PrefsMap entries;
  const std::size_t appended = detail::appended_start(bytes);
  const std::size_t size = bytes.size();
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      // A final piece without LF keeps a CR at its end; after the appended mark it is an append
      // cut short, and no entry.
      if (size - bytes.size() < appended) insert_line(entries, bytes);
      break;
    }
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    insert_line(entries, line);
    bytes.remove_prefix(end + 1);
  }
  return entries;
}

std::string prefs_format(const PrefsMap& entries) {
  std::string text;
  for (const auto& [key, value] : entries) {
    append_prefs_escaped(text, key);
    text += '=';
    append_prefs_escaped(text, value);
    text += '\n';
  }
  return text;
}

}  // namespace qor_part_preferences
