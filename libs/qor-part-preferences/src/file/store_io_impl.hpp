#pragma once
// Reading and replacing the store file on disk.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <string_view>

#include "qor_part_preferences/prefs_file.hpp"
#include "store_entries_impl.hpp"

namespace qor_part_preferences::detail {

// The log target of everything the store reports.
inline constexpr std::string_view kStoreLogTarget = "qor_part_preferences::prefs_file";

// Logs why a change of the store is refused (WARN) and keeps the text as the calling thread's
// last refusal, which prefs_last_refusal answers.
void refuse_change_text(std::string text);
template <class... A>
void refuse_change(fmt::format_string<A...> format, A&&... args) {
  refuse_change_text(fmt::format(format, std::forward<A>(args)...));
}
// Forgets the calling thread's last refusal: a change starts.
void clear_refusal() noexcept;

// A store is a small file of settings; one past this size is neither read nor rewritten.
inline constexpr std::uint64_t kMaxStoreBytes = kPrefsMaxStoreBytes;

enum class StoreState : std::uint8_t {
  Missing = 0,     // no file: an empty store
  Text = 1,        // read and parsed (lines that are not UTF-8 left out)
  Unreadable = 2,  // could not be read: its content is unknown
  TooLarge = 3,    // larger than kMaxStoreBytes: not read, its content is unknown
  TooMany = 4,     // more than kMaxStoreEntries entries: not kept, its content is unknown
  NotAFile = 5,    // a FIFO, socket or device: not read, its content is unknown
};

// What the file type bits of `mode` name, for messages: "a FIFO", "a socket", "a character
// device", "a block device", "a directory", "a regular file".
std::string_view file_kind(mode_t mode) noexcept;

// What tells one version of a file from another: any change gives a new inode, size or times.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};
FileVersion file_version(const struct stat& info) noexcept;
bool same_version(const FileVersion& a, const FileVersion& b) noexcept;

struct StoreRead {
  StoreState state = StoreState::Missing;
  StoreEntries entries;
  int error = 0;                       // errno of an unreadable file
  std::optional<FileVersion> version;  // of the file that was opened
  mode_t file_type = 0;                // its type bits (S_IFMT), once opened
  // The lines of a Text store that are not UTF-8, each ending in LF: left out of the entries,
  // and kept aside before the file is rewritten without them.
  std::string unreadable_lines;
};

// Takes the lines of `bytes` that are not UTF-8 out of it and answers them, each ending in LF;
// what stays is UTF-8, its other lines unchanged and in order.
std::string take_unreadable_lines(std::string& bytes);

// The file a store path stands for: symbolic links at the path are followed, so the store stays
// a link and the file it points to is the one read and replaced. The path itself when it is no
// link, when a link is dangling (its target is the file to create), or on a loop.
std::filesystem::path store_target(const std::filesystem::path& path);

// Reads the whole file, unless it is larger than kMaxStoreBytes or holds more than
// kMaxStoreEntries entries (either logged at WARN), or is not a regular file (NotAFile). The
// open never waits: a FIFO at the path is refused, not waited on for a writer. When the file
// holds exactly the text `known` was read from, `known` is moved into the result instead of a
// copy read and parsed again.
StoreRead read_store(const std::filesystem::path& path, StoreEntries* known = nullptr);

// The bytes of the regular file at `path` (a link at the path is not followed), opened without
// waiting; none when it is missing, is no regular file, is larger than `limit` or cannot be read.
std::optional<std::string> read_plain_file(const std::filesystem::path& path,
                                           std::uint64_t limit = kMaxStoreBytes);

// Replaces the file at `target` with `text`: removes temporary files of writers that died, writes a
// temporary file of a name unique to this write in the same directory with the mode of the file it
// replaces, syncs it, renames it over `target` and syncs the directory. True once the rename is
// done; a directory that cannot be synced after it is logged at WARN only. A failed write is logged
// at WARN, removes its temporary file and leaves `target` as it was. Callers hold the store's lock
// among processes.
bool replace_store(const std::filesystem::path& target, std::string_view text);

enum class Appended : std::uint8_t { Done = 0, Moved = 1, Failed = 2 };
// Appends `bytes` to the file at `target`, which must still be `size` bytes long (else Moved, and
// nothing is written: another writer changed it), and syncs it. A failed write is logged at WARN
// and cut back off the file, which is left as it was. Callers hold the store's lock among
// processes.
Appended append_store(const std::filesystem::path& target, std::string_view bytes,
                      std::uint64_t size);

// The permission bits of the file at `path` (through links); none when there is none.
std::optional<mode_t> file_mode(const std::filesystem::path& path);

enum class Placement : std::uint8_t { Replace = 0, New = 1 };
enum class Placed : std::uint8_t { Done = 0, Taken = 1, Failed = 2 };
// As replace_store; with Placement::New the file takes the name only when no file holds it (a
// link, not a rename), answering Taken, with nothing logged, when one does. With `mode`, the
// file gets those bits rather than those of the file it replaces.
Placed place_file(const std::filesystem::path& target, std::string_view text, Placement placement,
                  std::optional<mode_t> mode = std::nullopt);

// Appends `lines` to the first of "<store>.corrupt", "<store>.corrupt.1" … "<store>.corrupt.9"
// that is missing or can take them within the store's size limit, rewriting it whole through a
// temporary file with the store's permission bits, so lines kept earlier are never lost. The name written, or none when the write
// failed or every name is full.
std::optional<std::filesystem::path> keep_lines_aside(const std::filesystem::path& path,
                                                      std::string_view lines);

// Whether the store holds `key`; none when its file cannot be read, so its content is unknown.
// No path, a missing file and a file that is not text hold no key.
std::optional<bool> prefs_contains_known(std::string_view key);

}  // namespace qor_part_preferences::detail
