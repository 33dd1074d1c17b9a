// The store's operations. Each one holds the process-wide lock from its read to the end of its
// write, so read-modify-write sequences of different threads never interleave; a change also
// holds the lock file beside the store, so those of different processes do not either. Reads
// take no lock file: a store is replaced by a rename, so a reader sees a whole old or new file.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "qor/log.hpp"
#include "qor/utf8.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "read_ahead_impl.hpp"
#include "spare_file_impl.hpp"
#include "store_cache_impl.hpp"
#include "store_io_impl.hpp"
#include "store_lock_impl.hpp"

namespace qor_part_preferences {
namespace {

using detail::kStoreLogTarget;
using detail::StoreRead;
using detail::StoreState;

// A change of a small value is appended to the store rather than written with every other key
// (a remembered section beside a long item list). Appends stop, and the next change writes the
// store whole, once they would pass either bound: what a start-up then reads twice stays small
// beside the store.
constexpr std::size_t kMaxAppendedLine = std::size_t{64} << 10;
constexpr std::size_t kMaxAppendedBytes = std::size_t{1} << 20;

struct Store {
  std::mutex lock;
  detail::StoreCache cache;
};

Store& store() {
  static Store& state = *new Store;  // leaked: usable by detached threads and at exit
  return state;
}

// Logs why a store whose content is unknown is kept as it is.
void warn_unknown(const std::filesystem::path& path, const StoreRead& read, std::string_view key) {
  if (read.state == StoreState::TooMany) {
    detail::refuse_change(
        "the preference store {} holds more than {} entries; the change of `{}` is refused "
        "so that the keys it holds are kept",
        path.native(), detail::kMaxStoreEntries, key);
    return;
  }
  if (read.state == StoreState::NotAFile) {
    detail::refuse_change(
        "the preference store {} is {}, not a regular file; the change of `{}` is refused",
        path.native(), detail::file_kind(read.file_type), key);
    return;
  }
  if (read.state == StoreState::TooLarge) {
    detail::refuse_change(
        "the preference store {} is larger than 64 MiB; the change of `{}` is refused so "
        "that the keys it holds are kept",
        path.native(), key);
    return;
  }
  detail::refuse_change(
      "could not read the preference store {}: {}; the change of `{}` is refused so that "
      "the keys it holds are kept",
      path.native(), std::strerror(read.error), key);
}

struct AsideListenerSlot {
  std::mutex lock;
  PrefsAsideListener listener;
};

AsideListenerSlot& aside_slot() {
  static AsideListenerSlot& slot = *new AsideListenerSlot;  // leaked, as the store is
  return slot;
}

PrefsAsideListener aside_listener() {
  AsideListenerSlot& slot = aside_slot();
  std::lock_guard guard(slot.lock);
  return slot.listener;
}

bool content_unknown(const StoreRead& read) {
  return read.state == StoreState::Unreadable || read.state == StoreState::TooLarge ||
         read.state == StoreState::TooMany || read.state == StoreState::NotAFile;
}

// Whether a change may replace the file. A file whose content is unknown is never rewritten,
// since that would lose every key it holds; lines that are not text are kept beside it first.
bool ready_to_rewrite(const std::filesystem::path& path, const StoreRead& read,
                      std::string_view key) {
  if (content_unknown(read)) {
    warn_unknown(path, read, key);
    return false;
  }
  if (read.unreadable_lines.empty()) return true;
  std::optional<std::filesystem::path> aside =
      detail::keep_lines_aside(path, read.unreadable_lines);
  if (!aside) {
    detail::refuse_change(
        "the preference store {} holds lines that are not UTF-8 text, and they could not be "
        "kept aside; the change of `{}` is refused",
        path.native(), key);
    return false;
  }
  qor::log(qor::Level::Warn, kStoreLogTarget,
           "the preference store {} holds lines that are not UTF-8 text; they were kept in {} and "
           "left out of the store",
           path.native(), aside->native());
  if (const PrefsAsideListener listener = aside_listener()) (*listener)(*aside);
  return true;
}

// Makes the store's directory and takes its lock among processes; none, logged, when the lock
// cannot be had. `change` names what waits for it in the log ("the change of `k`").
std::optional<qor::UniqueFd> lock_for_change(const std::filesystem::path& target,
                                             std::string_view change) {
  if (!target.parent_path().empty()) {
    std::error_code ignored;  // a directory that cannot be made fails the lock below
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  qor::Expected<qor::UniqueFd> lock = detail::lock_store_file(target);
  if (!lock) {
    detail::refuse_change("could not lock the preference store {}: {}; {} is refused",
                          target.native(), lock.error(), change);
    return std::nullopt;
  }
  return std::move(lock).value();
}

// Replaces the store with `text` of `entries` entries unless that would take it past a limit,
// so that no change makes a store that would then be refused.
bool write_store(const std::filesystem::path& target, std::string_view text, std::size_t entries,
                 std::string_view change) {
  if (entries > detail::kMaxStoreEntries) {
    detail::refuse_change("the preference store {} would hold more than {} entries; {} is refused",
                          target.native(), detail::kMaxStoreEntries, change);
    return false;
  }
  if (text.size() > detail::kMaxStoreBytes) {
    detail::refuse_change(
        "the preference store {} would hold {} bytes, more than 64 MiB; {} is refused",
        target.native(), text.size(), change);
    return false;
  }
  return detail::replace_store(target, text);
}

// Bytes that are not UTF-8 would make the entry unreadable, so an entry holding them is
// refused. `operation` is "change" or "save".
bool text_entry(std::string_view key, std::string_view value, std::string_view operation) {
  if (qor::utf8_valid(key) && qor::utf8_valid(value)) return true;
  detail::refuse_change(
      "the {} of `{}` is not UTF-8 text; the {} is refused and nothing is written",
      qor::utf8_valid(key) ? "value" : "key", qor::utf8_lossy(key), operation);
  return false;
}

// The bytes to append for `key` set to `value`, when an append may take the change; none when the
// store is to be written whole.
std::optional<std::string> append_for(const StoreRead& read, std::string_view key,
                                      std::string_view value) {
  if (read.state != StoreState::Text || !read.version || !read.unreadable_lines.empty()) {
    return std::nullopt;
  }
  const detail::StoreEntries& entries = read.entries;
  if (key.size() + value.size() >= kMaxAppendedLine) return std::nullopt;
  std::optional<std::string> bytes = entries.append_bytes(key, value);
  if (!bytes) return std::nullopt;
  const std::size_t appended = entries.appended_size() + bytes->size();
  const std::size_t whole = entries.text().size() - entries.appended_size();
  if (appended > kMaxAppendedBytes || appended > std::max(kMaxAppendedLine, whole) ||
      entries.text().size() + bytes->size() > detail::kMaxStoreBytes ||
      entries.size() + (entries.contains(key) ? 0 : 1) > detail::kMaxStoreEntries) {
    return std::nullopt;
  }
  return bytes;
}

enum class Writing : std::uint8_t { Whole = 0, AppendWhenSmall = 1 };

// Reads the store under both locks and writes it with `key` set to `value`, or removed when
// there is none (when it is absent, nothing is written and the answer is false).
// With `update`, the value is what it makes of the key's value as read under the locks. With
// Writing::AppendWhenSmall, a value the appended lines can take is appended.
bool change_store(const std::filesystem::path& target, std::string_view key,
                  std::optional<std::string_view> value, PrefsInPlaceUpdate* update = nullptr,
                  Writing writing = Writing::Whole) {
  const std::string change = fmt::format("the change of `{}`", key);
  std::optional<qor::UniqueFd> lock = lock_for_change(target, change);
  if (!lock) return false;
  StoreRead read = store().cache.take(target);
  if (!ready_to_rewrite(target, read, key)) return false;
  std::string plain;  // the key's value, when it holds escapes
  if (update != nullptr) {
    qor::Expected<std::string_view> answer = (*update)(read.entries.find_in_place(key, plain));
    if (!answer.ok()) {
      detail::refuse_change("{} is refused: {}", change, answer.error());
      return false;
    }
    if (!text_entry(key, answer.value(), "change")) return false;
    value = answer.value();
  }
  const bool present = read.entries.contains(key);
  if (!value && !present) return false;
  if (value && writing == Writing::AppendWhenSmall) {
    if (std::optional<std::string> bytes = append_for(read, key, *value)) {
      switch (detail::append_store(target, *bytes, read.entries.text().size())) {
        case detail::Appended::Done:
          read.entries.appended(key, *bytes);
          store().cache.wrote(target, std::move(read.entries));
          return true;
        case detail::Appended::Failed:
          return false;
        case detail::Appended::Moved:
          break;  // written whole below, from what was read
      }
    }
  }
  const std::size_t entries = read.entries.size() + (value && !present ? 1 : 0) - (value ? 0 : 1);
  detail::StoreEntries made = std::move(read.entries).with(key, value);
  read = StoreRead{};
  if (!write_store(target, made.text(), entries, change)) return false;
  const std::uint64_t written = made.text().size();
  // The next change starts from what was written rather than from a read of the file again.
  store().cache.wrote(target, std::move(made));
  lock.reset();  // another process's change does not wait for the spare
  detail::prepare_spare(target, written);
  return true;
}

// What `use` answers of the store as it is on disk, read through its links (none without a
// path, and while the store has not answered a thread that does not wait for it). Takes the
// process-wide lock.
template <class Use>
auto with_current_store(Use use) {
  if (!detail::store_answering()) return use(nullptr);
  std::lock_guard guard(store().lock);
  std::optional<std::filesystem::path> path = prefs_path();
  const StoreRead* read = path ? &store().cache.read(detail::store_target(*path)) : nullptr;
  return use(read);
}

}  // namespace

std::optional<std::string> prefs_get(std::string_view key) {
  return with_current_store([&](const StoreRead* read) -> std::optional<std::string> {
    if (!read) return std::nullopt;
    return read->entries.find(key);
  });
}

std::optional<std::string> prefs_get_unreadable(std::string_view key) {
  return with_current_store([&](const StoreRead* read) -> std::optional<std::string> {
    if (!read) return std::nullopt;
    const std::string start = prefs_escape(key) + "=";
    std::optional<std::string_view> found;
    std::string_view lines = read->unreadable_lines;
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');  // each of them ends in LF
      std::string_view line = lines.substr(0, end);
      lines.remove_prefix(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.starts_with(start)) found = line.substr(start.size());
    }
    if (!found) return std::nullopt;
    return prefs_unescape(*found);
  });
}

namespace {

bool set_value(std::string_view key, std::string_view value, Writing writing) {
  detail::clear_refusal();
  if (!text_entry(key, value, "change")) return false;
  // Its line alone would pass the limit: refused before anything is read or built.
  if (key.size() + value.size() + 2 > detail::kMaxStoreBytes) {
    detail::refuse_change("the value of `{}` is {} bytes, more than 64 MiB; the change is refused",
                          key, value.size());
    return false;
  }
  std::lock_guard guard(store().lock);
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  return change_store(detail::store_target(*path), key, value, nullptr, writing);
}

}  // namespace

bool prefs_set(std::string_view key, std::string_view value) {
  return set_value(key, value, Writing::Whole);
}

bool prefs_set_appended(std::string_view key, std::string_view value) {
  return set_value(key, value, Writing::AppendWhenSmall);
}

bool prefs_update(std::string_view key, PrefsUpdate update) {
  std::string made;
  return prefs_update_in_place(
      key, [&](std::optional<std::string_view> current) -> qor::Expected<std::string_view> {
        qor::Expected<std::string> answer =
            update(current ? std::optional<std::string>(*current) : std::nullopt);
        if (!answer.ok()) return qor::Expected<std::string_view>::failure(answer.error());
        made = std::move(answer).value();
        return std::string_view(made);
      });
}

bool prefs_update_in_place(std::string_view key, PrefsInPlaceUpdate update) {
  detail::clear_refusal();
  if (!text_entry(key, "", "change")) return false;
  std::lock_guard guard(store().lock);
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  return change_store(detail::store_target(*path), key, std::nullopt, &update);
}

bool prefs_remove(std::string_view key) {
  detail::clear_refusal();
  std::lock_guard guard(store().lock);
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  const std::filesystem::path target = detail::store_target(*path);
  // An absent key touches nothing, not even the lock file; the read is made again under it.
  const StoreRead& seen = store().cache.read(target);
  if (!seen.entries.contains(key)) {
    // Only a store whose content is known holds keys, so this is the branch the others reach.
    if (content_unknown(seen)) warn_unknown(target, seen, key);
    return false;
  }
  return change_store(target, key, std::nullopt);
}

bool prefs_contains(std::string_view key) {
  return with_current_store(
      [&](const StoreRead* read) { return read && read->entries.contains(key); });
}

std::optional<bool> detail::prefs_contains_known(std::string_view key) {
  return with_current_store([&](const StoreRead* read) -> std::optional<bool> {
    if (!read) return false;
    if (content_unknown(*read)) return std::nullopt;
    return read->entries.contains(key);
  });
}

PrefsMap prefs_load() {
  return with_current_store(
      [](const StoreRead* read) { return read ? read->entries.to_map() : PrefsMap{}; });
}

PrefsMap prefs_load_starting_with(std::string_view prefix) {
  return with_current_store([&](const StoreRead* read) {
    return read ? read->entries.starting_with(prefix) : PrefsMap{};
  });
}

void set_prefs_aside_listener(PrefsAsideListener listener) {
  AsideListenerSlot& slot = aside_slot();
  std::lock_guard guard(slot.lock);
  slot.listener = std::move(listener);
}

bool prefs_save(const PrefsMap& entries) {
  detail::clear_refusal();
  for (const auto& [key, value] : entries) {
    if (!text_entry(key, value, "save")) return false;
  }
  std::lock_guard guard(store().lock);
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return false;
  const std::filesystem::path target = detail::store_target(*path);
  std::optional<qor::UniqueFd> lock = lock_for_change(target, "the save");
  if (!lock) return false;
  const std::string text = prefs_format(entries);
  if (!write_store(target, text, entries.size(), "the save")) return false;
  lock.reset();
  detail::prepare_spare(target, text.size());
  return true;
}

void detail::read_store_now() {
  with_current_store([](const StoreRead*) { return 0; });
}

void prefs_prepare_change() {
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return;
  const std::filesystem::path target = detail::store_target(*path);
  // By its name: opening a FIFO put there could wait for ever.
  struct stat info;
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  {
    // A store whose content was found unknown is never rewritten, so it needs no spare.
    std::lock_guard guard(store().lock);
    const std::optional<StoreState> state = store().cache.kept_state(target);
    if (state && *state != StoreState::Text && *state != StoreState::Missing) return;
  }
  detail::prepare_spare(target, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace qor_part_preferences
