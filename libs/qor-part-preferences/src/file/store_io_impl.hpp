#pragma once
// Reading and replacing the store file on disk.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qor_part_preferences/prefs_file.hpp"
#include "store_entries_impl.hpp"

namespace qor_part_preferences::detail {

// The log target of everything the store reports.
inline constexpr std::string_view kStoreLogTarget = "qor_part_preferences::prefs_file";

// A store is a small file of settings; one past this size is neither read nor rewritten.
inline constexpr std::uint64_t kMaxStoreBytes = std::uint64_t{64} << 20;

enum class StoreState : std::uint8_t {
  Missing = 0,     // no file: an empty store
  Text = 1,        // read and parsed
  NotText = 2,     // read, but not UTF-8
  Unreadable = 3,  // could not be read: its content is unknown
  TooLarge = 4,    // larger than kMaxStoreBytes: not read, its content is unknown
  TooMany = 5,     // more than kMaxStoreEntries entries: not kept, its content is unknown
};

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
};

// The file a store path stands for: symbolic links at the path are followed, so the store stays
// a link and the file it points to is the one read and replaced. The path itself when it is no
// link, when a link is dangling (its target is the file to create), or on a loop.
std::filesystem::path store_target(const std::filesystem::path& path);

// Reads the whole file, unless it is larger than kMaxStoreBytes or holds more than
// kMaxStoreEntries entries (either logged at WARN). When the file holds exactly the text `known`
// was read from, `known` is moved into the result instead of a copy read and parsed again.
StoreRead read_store(const std::filesystem::path& path, StoreEntries* known = nullptr);

// Replaces the file at `target` with `text`: removes temporary files of writers that died, writes a
// temporary file of a name unique to this write in the same directory with the mode of the file it
// replaces, syncs it, renames it over `target` and syncs the directory. True once the rename is
// done; a directory that cannot be synced after it is logged at WARN only. A failed write is logged
// at WARN, removes its temporary file and leaves `target` as it was. Callers hold the store's lock
// among processes.
bool replace_store(const std::filesystem::path& target, std::string_view text);

// Renames a store that is not UTF-8 to the first free name of "<store>.corrupt",
// "<store>.corrupt.1" … "<store>.corrupt.9", so an earlier copy is never overwritten. The name
// used, or none when the rename failed or every name is taken.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path);

// Whether the store holds `key`; none when its file cannot be read, so its content is unknown.
// No path, a missing file and a file that is not text hold no key.
std::optional<bool> prefs_contains_known(std::string_view key);

}  // namespace qor_part_preferences::detail
