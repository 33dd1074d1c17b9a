// Keeping the last read of the store while its file stays the same.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "qor/log.hpp"
#include "store_cache_impl.hpp"
#include "store_fs_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

// More than the tick of any local file system's times (one second at the coarsest).
constexpr time_t kSettleSeconds = 2;

bool settled_before(const timespec& changed, const timespec& read_began) {
  return changed.tv_sec + kSettleSeconds < read_began.tv_sec;
}

}  // namespace

const StoreRead& StoreCache::read(const std::filesystem::path& path) {
  struct stat info;
  if (settled_ && path == path_ && ::stat(path.c_str(), &info) == 0 &&
      same_version(*read_.version, file_version(info))) {
    return read_;
  }
  const timespec began = store_fs().now();
  // The text kept from the last read or write is compared with the file as it is read, so an
  // unchanged file is neither copied nor parsed again.
  StoreEntries* known = path == path_ && read_.state == StoreState::Text ? &read_.entries : nullptr;
  StoreRead fresh = read_store(path, known);
  // Said once for each version of such a file, however often it is read.
  if (fresh.state == StoreState::NotAFile &&
      !(read_.state == StoreState::NotAFile && path == path_ &&
        same_version(*read_.version, *fresh.version))) {
    qor::log(qor::Level::Warn, kStoreLogTarget,
             "the preference store {} is {}, not a regular file; it is not read, and never "
             "rewritten",
             path.native(), file_kind(fresh.file_type));
  }
  // Exchanged, so the old read's text is freed here rather than left as the capacity of the
  // kept one.
  StoreRead old = std::exchange(read_, std::move(fresh));
  path_ = path;
  settled_ = read_.version.has_value() && read_.state != StoreState::Unreadable &&
             settled_before(read_.version->changed, began);
  return read_;
}

StoreRead StoreCache::take(const std::filesystem::path& path) {
  read(path);
  settled_ = false;
  return std::exchange(read_, StoreRead{});
}

std::optional<StoreState> StoreCache::kept_state(const std::filesystem::path& path) const {
  if (path != path_) return std::nullopt;
  return read_.state;
}

void StoreCache::wrote(const std::filesystem::path& path, StoreEntries entries) {
  StoreRead old = std::exchange(read_, StoreRead{});
  path_ = path;
  settled_ = false;  // only a read tells whether another writer came after
  read_.state = StoreState::Text;
  read_.entries = std::move(entries);
}

}  // namespace qor_part_preferences::detail
