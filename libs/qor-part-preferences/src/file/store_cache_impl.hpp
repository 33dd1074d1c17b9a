#pragma once
// The last read of the store, kept while its file is unchanged, so that reads in a row parse the
// file once. A large store is not kept between operations: its text would double what the
// program holds of it (an application keeps what it read in its own form), so each operation
// reads it again.

#include <filesystem>
#include <string>

#include "store_io_impl.hpp"

namespace qor_part_preferences::detail {

// The largest store text kept between operations.
inline constexpr std::size_t kKeptStoreBytes = std::size_t{1} << 20;

// Not synchronised: its one instance lives under the store's process-wide lock.
class StoreCache {
 public:
  // The store at `path` as it is on disk: the kept read while the file's version is the one it
  // was read from, else a new read, which is kept.
  const StoreRead& read(const std::filesystem::path& path);
  // As read, but the entries are handed over to be changed, and the cache forgets them.
  StoreRead take(const std::filesystem::path& path);
  // Keeps `text`, just written to `path`, as the text the next read compares the file with;
  // forgets it when it is larger than kKeptStoreBytes.
  void wrote(const std::filesystem::path& path, std::string text);
  // Forgets the kept read when its text is larger than kKeptStoreBytes. Called at the end of
  // each operation.
  void forget_large();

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
