#pragma once
// The entries of a store file as read: its bytes, and where the line of each entry starts, in
// key order. An entry costs four bytes beside its line, so a store of many tiny entries takes
// little more memory than its file; keys and values are unescaped only when they are asked for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences::detail {

// A store that holds more entries than this (keys, however many lines each) is refused like one
// past the byte limit.
inline constexpr std::size_t kMaxStoreEntries = 1'000'000;

// The line that begins the changes appended to a store since it was last written whole: it holds
// no "=", so readers that do not know it skip it and read the appended lines as any others (a
// key's later line wins). After it, a last line without LF is an append cut short and holds no
// entry.
inline constexpr std::string_view kAppendedMark = "#appended";

class StoreEntries {
 public:
  StoreEntries() = default;

  // The entries of UTF-8 `bytes` (at most 4 GiB), read as prefs_parse reads them; none when
  // they are more than kMaxStoreEntries.
  static std::optional<StoreEntries> read(std::string bytes);

  std::size_t size() const noexcept { return lines_.size(); }
  // The bytes the entries were read from.
  const std::string& text() const noexcept { return text_; }
  std::optional<std::string> find(std::string_view key) const;
  // The value of `key` where it lies in the text, or, when it holds escapes, unescaped into
  // `plain`; valid while both live unchanged.
  std::optional<std::string_view> find_in_place(std::string_view key, std::string& plain) const;
  bool contains(std::string_view key) const;
  PrefsMap to_map() const;
  // The entries whose keys begin with `prefix`, found by the index: the others are not copied.
  PrefsMap starting_with(std::string_view prefix) const;

  // These entries with `key` set to `value`, or removed when there is none: their file text, as
  // this store writes it, and its index, made without reading it again. The new text takes the
  // old one's buffer, whose pages a long store has already touched, so a save of a large value
  // neither allocates nor faults in a buffer of its size; these entries are left empty.
  StoreEntries with(std::string_view key, std::optional<std::string_view> value) &&;

  // The bytes that appending `key` set to `value` adds to the text: its line, after the mark
  // when the text has none yet. None when the text cannot take an append: it is empty, its last
  // line has no LF, or its lines before the mark are not as this store writes them (a file
  // edited by hand is written whole at its first change, as it always was).
  std::optional<std::string> append_bytes(std::string_view key, std::string_view value) const;
  // Takes `bytes` (from append_bytes for `key`, now on disk) into the text and the index.
  void appended(std::string_view key, std::string_view bytes);
  // How many bytes of the text were appended since the mark (0 without one).
  std::size_t appended_size() const noexcept;

 private:
  std::string_view escaped_key(std::uint32_t line) const noexcept;
  std::string_view escaped_value(std::uint32_t line) const noexcept;
  // The first entry whose key is not less than `key`.
  std::vector<std::uint32_t>::const_iterator lower_bound(std::string_view key) const;
  bool key_at(std::vector<std::uint32_t>::const_iterator at, std::string_view key) const;

  std::string text_;
  std::vector<std::uint32_t> lines_;  // offsets of the lines that hold an entry, one per key
  std::size_t appended_from_ = std::string::npos;  // where the lines after the mark begin
  bool written_form_ = false;  // the lines before the mark are as this store writes them
};

// Where the lines after the appended mark begin in `text`, or npos without the mark.
std::size_t appended_start(std::string_view text) noexcept;

}  // namespace qor_part_preferences::detail
