// Preference store files from arbitrary bytes: reading never fails, and whatever a file is read
// as is written back in a form that reads as the same entries and writes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "qor/utf8.hpp"
#include "qor_part_preferences/prefs_file.hpp"

using qor_part_preferences::PrefsMap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<PrefsMap> entries = qor_part_preferences::prefs_parse(bytes);
  if (entries.has_value() != qor::utf8_valid(bytes)) std::abort();
  if (!entries) return 0;

  const std::string written = qor_part_preferences::prefs_format(*entries);
  if (!written.empty() && written.back() != '\n') std::abort();
  const std::optional<PrefsMap> reread = qor_part_preferences::prefs_parse(written);
  if (!reread || *reread != *entries) std::abort();
  if (qor_part_preferences::prefs_format(*reread) != written) std::abort();

  // Every key and value escapes to one line part and back.
  for (const auto& [key, value] : *entries) {
    for (const std::string* text : {&key, &value}) {
      const std::string escaped = qor_part_preferences::prefs_escape(*text);
      if (escaped.find_first_of("\n\r") != std::string::npos) std::abort();
      if (qor_part_preferences::prefs_unescape(escaped) != *text) std::abort();
    }
    if (qor_part_preferences::prefs_escape(key).find('=') != std::string::npos) std::abort();
  }
  return 0;
}
