// Preference store files from arbitrary bytes: reading never fails, and whatever a file is read
// as is written back in a form that reads as the same entries and writes back unchanged. The
// store's own reader finds what the text form says. Inputs are kept small so that each runs in
// microseconds; the byte and entry limits are checked by the store's unit tests with generated
// files. Lines that are not text are set apart whole. A change appended to what was read reads back
// as the change, and the same append cut short of its last byte as no change at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "qor/utf8.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "store_entries_impl.hpp"
#include "store_io_impl.hpp"

using qor_part_preferences::PrefsMap;

namespace {

namespace detail = qor_part_preferences::detail;

// What the store reads of a file of these bytes: none when it refuses them (past a limit, or
// not text).
std::optional<detail::StoreEntries> store_read(std::string_view bytes) {
  if (bytes.size() > detail::kMaxStoreBytes || !qor::utf8_valid(bytes)) return std::nullopt;
  return detail::StoreEntries::read(std::string(bytes));
}

// The text of `stored` with `key` set to `value` (removed without one), made as a change makes
// it; its index must be the one a read of that text gives.
std::string formatted(const detail::StoreEntries& stored, std::string_view key,
                      std::optional<std::string_view> value) {
  detail::StoreEntries made = detail::StoreEntries(stored).with(key, value);
  const std::optional<detail::StoreEntries> reread = store_read(made.text());
  if (!reread || reread->to_map() != made.to_map() || reread->size() != made.size()) std::abort();
  for (const auto& [k, v] : reread->to_map()) {
    if (made.find(k) != v) std::abort();
  }
  if (reread->append_bytes("k", "v") != made.append_bytes("k", "v")) std::abort();
  return made.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<detail::StoreEntries> stored = store_read(bytes);
  // A store reads the lines that hold bytes that are not UTF-8 as no entry: what stays is text,
  // and the lines left out are all of the input's other bytes (each ended by one LF).
  std::string kept(bytes);
  const std::string unreadable = detail::take_unreadable_lines(kept);
  if (!qor::utf8_valid(kept) || qor::utf8_valid(bytes) != unreadable.empty()) std::abort();
  if (!unreadable.empty() && unreadable.back() != '\n') std::abort();
  if (kept.size() + unreadable.size() < size || kept.size() + unreadable.size() > size + 1) {
    std::abort();
  }
  const std::optional<PrefsMap> entries = qor_part_preferences::prefs_parse(bytes);
  // Inputs stay far below the byte and entry limits, whose refusals the unit tests check.
  if (stored.has_value() != entries.has_value()) std::abort();
  if (stored) {
    if (stored->to_map() != *entries) std::abort();
    PrefsMap changed = *entries;
    changed.insert_or_assign("", "=\\\n");
    if (formatted(*stored, "", "=\\\n") != qor_part_preferences::prefs_format(changed)) {
      std::abort();
    }
    if (const std::optional<std::string> bytes = stored->append_bytes("", "=\\\n")) {
      const std::string appended = stored->text() + *bytes;
      const std::optional<detail::StoreEntries> reread = store_read(appended);
      if (!reread || reread->to_map() != changed) std::abort();
      if (qor_part_preferences::prefs_parse(appended) != changed) std::abort();
      detail::StoreEntries taken = *stored;
      taken.appended("", *bytes);
      if (taken.text() != appended || taken.to_map() != changed) std::abort();
      // Cut short: the entry is not there, whatever else the bytes hold.
      const std::string_view cut = std::string_view(appended).substr(0, appended.size() - 1);
      const std::optional<detail::StoreEntries> torn = store_read(cut);
      if (!torn || torn->to_map() != *entries) std::abort();
      if (qor_part_preferences::prefs_parse(cut) != *entries) std::abort();
    }
    changed.erase("");
    if (formatted(*stored, "", std::nullopt) != qor_part_preferences::prefs_format(changed)) {
      std::abort();
    }
  }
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
