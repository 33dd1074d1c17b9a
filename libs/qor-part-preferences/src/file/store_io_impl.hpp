#pragma once
// Reading and replacing the store file on disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences::detail {

enum class StoreState : std::uint8_t {
  Missing = 0,     // no file: an empty store
  Text = 1,        // read and parsed
  NotText = 2,     // read, but not UTF-8
  Unreadable = 3,  // could not be read: its content is unknown
};

struct StoreRead {
  StoreState state = StoreState::Missing;
  PrefsMap entries;
  int error = 0;  // errno of an unreadable file
};

StoreRead read_store(const std::filesystem::path& path);

// Replaces the file at `path` with `text`: creates the missing directories, writes a temporary
// file of a name unique to this write in the same directory, syncs it, renames it over `path`
// and syncs the directory. A failed write removes its temporary file and leaves `path` as it was.
bool replace_store(const std::filesystem::path& path, std::string_view text);

// Renames a store that is not UTF-8 to the first free name of "<store>.corrupt",
// "<store>.corrupt.1" … "<store>.corrupt.9", so an earlier copy is never overwritten. The name
// used, or none when the rename failed or every name is taken.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path);

// Whether the store holds `key`; none when its file cannot be read, so its content is unknown.
// No path, a missing file and a file that is not text hold no key.
std::optional<bool> prefs_contains_known(std::string_view key);

}  // namespace qor_part_preferences::detail
