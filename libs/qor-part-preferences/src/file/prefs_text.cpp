// The text form of the preference store: escapes and lines.
#include <cstddef>

#include "qor/utf8.hpp"
#include "qor_part_preferences/prefs_file.hpp"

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

}  // namespace

std::string prefs_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '=':
        escaped += "\\e";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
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
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      insert_line(entries, bytes);  // a final piece without LF keeps a CR at its end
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
    text += prefs_escape(key);
    text += '=';
    text += prefs_escape(value);
    text += '\n';
  }
  return text;
}

}  // namespace qor_part_preferences
