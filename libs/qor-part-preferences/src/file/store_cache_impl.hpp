#pragma once
// The last read of the store, kept while its file is unchanged, so that reads in a row parse the
// file once.

#include <filesystem>
#include <optional>
#include <string>

#include "store_io_impl.hpp"

namespace qor_part_preferences::detail {

// Not synchronised: its one instance lives under the store's process-wide lock.
class StoreCache {
 public:
  // The store at `path` as it is on disk: the kept read while the file's version is the one it
  // was read from, else a new read, which is kept.
  const StoreRead& read(const std::filesystem::path& path);
  // As read, but the entries are handed over to be changed, and the cache forgets them.
  StoreRead take(const std::filesystem::path& path);
  // Keeps entries whose text was just written to `path`: the next read compares the file with
  // that text.
  void wrote(const std::filesystem::path& path, StoreEntries entries);
  // What the kept read of `path` found, without reading anything; none when none is kept.
  std::optional<StoreState> kept_state(const std::filesystem::path& path) const;

 private:
  std::filesystem::path path_;
  StoreRead read_;
  // Whether every later change of the file gives it a new version. File times advance in
  // ticks, so a change within the tick of the kept read could keep the same times (and, in
  // place, the same inode and size): only a read made well after the file's last change is
  // trusted.
  bool settled_ = false;
};

}  // namespace qor_part_preferences::detail
