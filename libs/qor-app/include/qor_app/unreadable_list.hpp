#pragma once
// Keeping aside a stored list that could not be read, so that the save that follows cannot
// replace the only copy of the user's records: one read at start-up, or one another window saved
// that a save could not merge.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qor_app {

// How many unreadable texts of one key and kind are kept; the oldest goes to make room for a new
// one.
inline constexpr std::size_t kKeptUnreadableLists = 8;

// Stores `text` exactly as it was read from the preference `key` under a key of its own,
// "<key>.unreadable.<n>" with n one more than the highest one kept (1 for the first), and says
// so in a WARN line (target `qor::prefs`). When more than kKeptUnreadableLists are then kept, the
// lowest-numbered go, each named in a WARN line. The window tells the user at its next idle
// moment that a list could not be read and where it was kept ("qor_saves_unreadable"). The same
// text as the newest copy is not stored again (a restart on the same list), only told. A text
// the store cannot hold (not UTF-8, or too large to be held beside itself within the store's
// size limit) is kept byte for byte in a file of its own beside the store,
// "<store>.<key>.unreadable.<n>" (the first number free, or the one already holding this very
// text), never replacing a file, and said so in a WARN line "kept the unreadable `<key>` in
// <path>". When that fails too, an ERROR line says why, the window says the list could not be
// kept ("qor_saves_not_kept"), and every later save of `key` in this run is refused
// (`refuse_saves_of`), so none replaces the only copy. Answers the key, or the file's path, it
// is kept under; none when it could be kept nowhere. A "<key>.unreadable" that earlier versions
// wrote is left as it is. Any thread.
std::optional<std::string> keep_unreadable_list(std::string_view key, std::string_view text);

// The same for a list another window saved under `key` that a save could not merge: kept under
// "<key>.unmerged.<n>" (or in "<store>.<key>.unmerged.<n>") and told as "qor_saves_unmerged";
// the log lines name it as the unreadable `<key>` another window saved. Kept nowhere, it is told
// and logged, and later saves of the key go on. A "<key>.unmerged" that earlier versions wrote is left as it is.
std::optional<std::string> keep_unmerged_list(std::string_view key, std::string_view text);

}  // namespace qor_app
