// The store's operations: each one holds the process-wide lock from its read to the end of its
// write, so read-modify-write sequences of different threads never interleave.
#include <cstring>
#include <mutex>

#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "store_io_impl.hpp"

namespace qor_part_preferences {
namespace {

constexpr std::string_view kTarget = "qor_part_preferences::prefs_file";

std::mutex& store_lock() {
  static std::mutex& lock = *new std::mutex;  // leaked: usable by detached threads and at exit
  return lock;
}

void warn_unreadable(const std::filesystem::path& path, const detail::StoreRead& read,
                     std::string_view key) {
  qor::log(qor::Level::Warn, kTarget,
           "could not read the preference store {}: {}; the change of `{}` is refused so that "
           "the keys it holds are kept",
           path.native(), std::strerror(read.error), key);
}

// Whether a change may replace the file. A file whose content is unknown is never rewritten,
// since that would lose every key it holds; a file that is not text is kept beside the new one.
bool ready_to_rewrite(const std::filesystem::path& path, const detail::StoreRead& read,
                      std::string_view key) {
  switch (read.state) {
    case detail::StoreState::Missing:
    case detail::StoreState::Text:
      return true;
    case detail::StoreState::Unreadable:
      warn_unreadable(path, read, key);
      return false;
    case detail::StoreState::NotText:
      break;
  }
  std::optional<std::filesystem::path> aside = detail::move_aside(path);
  if (!aside) {
    qor::log(qor::Level::Warn, kTarget,
             "the preference store {} is not UTF-8 text and could not be moved aside; the change "
             "of `{}` is refused",
             path.native(), key);
    return false;
  }
  qor::log(qor::Level::Warn, kTarget,
           "the preference store {} is not UTF-8 text; it was moved to {} and a new one is written",
           path.native(), aside->native());
  return true;
}

// The entries of the store as it is on disk; callers hold the lock.
PrefsMap load_entries() {
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return {};
  return detail::read_store(*path).entries;
}

}  // namespace

std::optional<std::string> prefs_get(std::string_view key) {
  std::lock_guard guard(store_lock());
  PrefsMap entries = load_entries();
  auto found = entries.find(key);
  if (found == entries.end()) return std::nullopt;
  return std::move(found->second);
}

bool prefs_set(std::string_view key, std::string_view value) {
  std::lock_guard guard(store_lock());
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  detail::StoreRead read = detail::read_store(*path);
  if (!ready_to_rewrite(*path, read, key)) return false;
  read.entries.insert_or_assign(std::string(key), std::string(value));
  return detail::replace_store(*path, prefs_format(read.entries));
}

bool prefs_remove(std::string_view key) {
  std::lock_guard guard(store_lock());
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  detail::StoreRead read = detail::read_store(*path);
  auto found = read.entries.find(key);
  if (found == read.entries.end()) {
    // Only a readable store holds keys, so this is the one branch an unreadable store reaches.
    if (read.state == detail::StoreState::Unreadable) warn_unreadable(*path, read, key);
    return false;
  }
  read.entries.erase(found);
  return detail::replace_store(*path, prefs_format(read.entries));
}

bool prefs_contains(std::string_view key) {
  std::lock_guard guard(store_lock());
  return load_entries().contains(key);
}

std::optional<bool> detail::prefs_contains_known(std::string_view key) {
  std::lock_guard guard(store_lock());
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  detail::StoreRead read = detail::read_store(*path);
  if (read.state == detail::StoreState::Unreadable) return std::nullopt;
  return read.entries.contains(key);
}

PrefsMap prefs_load() {
  std::lock_guard guard(store_lock());
  return load_entries();
}

bool prefs_save(const PrefsMap& entries) {
  std::lock_guard guard(store_lock());
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  return detail::replace_store(*path, prefs_format(entries));
}

}  // namespace qor_part_preferences
