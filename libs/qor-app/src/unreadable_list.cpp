// Numbered copies of stored lists that could not be read, bounded in count: lists read at start-up
// and lists another window saved that a save could not merge.
#include "qor_app/unreadable_list.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "qor/log.hpp"
#include "qor/utf8.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "save_notice.hpp"

namespace qor_app {
namespace {

constexpr std::string_view kPrefsTarget = "qor::prefs";
// Another process may take a number between our read and our write; try the next ones.
constexpr int kNumberAttempts = 4;

struct KeptCopy {
  std::string key;
  std::string text;
};

// How the copies of one kind are named, logged and told.
struct AsideKind {
  std::string_view word;        // "<key>.<word>.<n>"
  std::string_view notice;      // the window's notice title
  std::string_view whose;       // what the log lines say of the list
  bool names_the_store = false;  // the notice names the store file
  // Kept nowhere, the key is not saved again: the list is still the only copy on disk (a list
  // read at start-up, not one a save already replaced).
  bool guards_the_key = false;
};

constexpr AsideKind kUnreadable{"unreadable", "qor_saves_unreadable", "", true, true};
constexpr AsideKind kUnmerged{"unmerged", "qor_saves_unmerged", " another window saved", false,
                              false};

// The notice title when a list could be kept nowhere.
constexpr std::string_view kNotKeptNotice = "qor_saves_not_kept";
// Numbers tried for a file of its own before giving up.
constexpr std::uint64_t kMaxFileNumbers = 1000;

std::string prefix_of(std::string_view key, const AsideKind& kind) {
  return std::string(key) + "." + std::string(kind.word) + ".";
}

// The copies kept for `key` ("<key>.<word>.<n>") by their numbers, lowest (oldest) first.
std::map<std::uint64_t, KeptCopy> kept_copies(std::string_view key, const AsideKind& kind) {
  const std::string prefix = prefix_of(key, kind);
  std::map<std::uint64_t, KeptCopy> kept;
  // Only the copies: the store also holds the list itself, which may be long.
  const qor_part_preferences::PrefsMap entries =
      qor_part_preferences::prefs_load_starting_with(prefix);
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    const std::string_view digits = std::string_view(entry->first).substr(prefix.size());
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.starts_with('0')) {
      continue;  // not one of ours
    }
    kept.emplace(number, KeptCopy{entry->first, entry->second});
  }
  return kept;
}

enum class KeepOutcome : std::uint8_t { Kept, Taken, Refused };

// Writes `text` under `aside` unless the key is taken by then.
KeepOutcome store_if_absent(const std::string& aside, std::string_view text) {
  bool taken = false;
  const bool written = qor_part_preferences::prefs_update(
      aside, [&taken, text = std::string(text)](std::optional<std::string> current) {
        taken = current.has_value();
        if (taken) return qor::Expected<std::string>::failure("the key is taken");
        return qor::Expected<std::string>(text);
      });
  if (written) return KeepOutcome::Kept;
  return taken ? KeepOutcome::Taken : KeepOutcome::Refused;
}

// Whether the store, at its size on disk, may take `text` as well. A file that holds a key on
// more than one line (appended changes, an edit by hand) is smaller written whole, so a text
// just past this bound might have fitted: it is kept in a file then, which keeps it as well.
bool fits_in_store(std::string_view text) {
  const std::optional<std::filesystem::path> store = qor_part_preferences::prefs_path();
  std::error_code error;
  const std::uintmax_t size = store ? std::filesystem::file_size(*store, error) : 0;
  const std::uint64_t held = error ? 0 : size;
  return held + text.size() <= qor_part_preferences::kPrefsMaxStoreBytes;
}

// The file name part of the copy numbered `number`: the key's "/" and NUL become "_".
std::string file_name_of(std::string_view key, const AsideKind& kind, std::uint64_t number) {
  std::string name = prefix_of(key, kind) + std::to_string(number);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return name;
}

struct FileKeep {
  std::optional<std::filesystem::path> path;  // where the text is, when it is kept
  bool already = false;                        // an earlier run kept this very text
  std::string reason;                          // why it could not be kept
};

// Keeps `text` in a file of its own beside the store, "<store>.<key>.<word>.<n>" with the first
// number free, unless a file of an earlier number holds this very text.
FileKeep keep_in_file(std::string_view key, std::string_view text, const AsideKind& kind) {
  for (std::uint64_t number = 1; number <= kMaxFileNumbers; ++number) {
    const std::string name = file_name_of(key, kind, number);
    const std::optional<std::filesystem::path> path = qor_part_preferences::prefs_beside_path(name);
    if (!path) return {std::nullopt, false, "the preference store has no path"};
    std::error_code error;
    if (std::filesystem::exists(*path, error)) {
      if (std::filesystem::file_size(*path, error) == text.size() &&
          qor_part_preferences::prefs_read_beside(name) == text) {
        return {path, true, {}};
      }
      continue;
    }
    switch (qor_part_preferences::prefs_write_beside(name, text)) {
      case qor_part_preferences::BesideWrite::Written:
        return {path, false, {}};
      case qor_part_preferences::BesideWrite::Taken:
        continue;
      case qor_part_preferences::BesideWrite::Failed:
        return {std::nullopt, false,
                qor_part_preferences::prefs_last_refusal().value_or(
                    "the file could not be written")};
    }
  }
  return {std::nullopt, false, "every file name for it is taken"};
}

// The store cannot hold the text (not UTF-8, or past its size limit): kept in a file of its own,
// or, when that fails too, told as kept nowhere and, for a list read at start-up, the key is not
// saved again in this run, so the next save cannot replace the only copy.
std::optional<std::string> keep_beside(std::string_view key, std::string_view text,
                                       const AsideKind& kind, const std::string& store_reason) {
  FileKeep kept = keep_in_file(key, text, kind);
  if (!kept.path) {
    const std::string reason = store_reason + "; " + kept.reason;
    if (kind.guards_the_key) {
      qor::log(qor::Level::Error, kPrefsTarget,
               "could not keep the unreadable `{}`{}, so it is not saved again: {}", key,
               kind.whose, reason);
      refuse_saves_of(std::string(key),
                      "it holds an unreadable list that could not be kept aside (" + reason + ")");
    } else {
      qor::log(qor::Level::Error, kPrefsTarget, "could not keep the unreadable `{}`{}: {}", key,
               kind.whose, reason);
    }
    show_save_notice(kNotKeptNotice, std::string(key) + ": " + reason);
    return std::nullopt;
  }
  if (kept.already) {
    qor::log(qor::Level::Warn, kPrefsTarget, "the unreadable `{}`{} is already kept in {}", key,
             kind.whose, kept.path->native());
  } else {
    qor::log(qor::Level::Warn, kPrefsTarget, "kept the unreadable `{}`{} in {}", key, kind.whose,
             kept.path->native());
  }
  show_save_notice(kind.notice, kept.path->native());
  return kept.path->native();
}

void drop_oldest(std::string_view key, const AsideKind& kind) {
  std::map<std::uint64_t, KeptCopy> kept = kept_copies(key, kind);
  while (kept.size() > kKeptUnreadableLists) {
    const std::string& oldest = kept.begin()->second.key;
    if (qor_part_preferences::prefs_remove(oldest)) {
      qor::log(qor::Level::Warn, kPrefsTarget,
               "dropped the oldest unreadable `{}`{}, kept as `{}`, to keep at most {}", key,
               kind.whose, oldest, kKeptUnreadableLists);
    }
    kept.erase(kept.begin());
  }
}

std::optional<std::string> keep_aside(std::string_view key, std::string_view text,
                                      const AsideKind& kind) {
  const std::map<std::uint64_t, KeptCopy> kept = kept_copies(key, kind);
  std::string aside;
  if (!kept.empty() && kept.rbegin()->second.text == text) {
    // Met again on the same unreadable list: a second copy would only push an older, different
    // one out.
    aside = kept.rbegin()->second.key;
    qor::log(qor::Level::Warn, kPrefsTarget, "the unreadable `{}`{} is already kept as `{}`", key,
             kind.whose, aside);
  } else {
    // Bytes that are not UTF-8 make no entry of the store: they go to a file at once.
    if (!qor::utf8_valid(text)) {
      return keep_beside(key, text, kind, "it is not UTF-8 text");
    }
    // A copy that would take the store past its limit is refused only once the whole new store
    // is made: go to a file at once.
    if (!fits_in_store(text)) {
      return keep_beside(key, text, kind,
                         "the preference store would pass its size limit of 64 MiB with it");
    }
    std::uint64_t number = kept.empty() ? 1 : kept.rbegin()->first + 1;
    KeepOutcome outcome = KeepOutcome::Taken;
    for (int attempt = 0; attempt < kNumberAttempts && outcome == KeepOutcome::Taken;
         ++attempt, ++number) {
      aside = prefix_of(key, kind) + std::to_string(number);
      outcome = store_if_absent(aside, text);
    }
    if (outcome != KeepOutcome::Kept) {
      // Most often a list too large to be held twice within the store's size limit.
      const std::string reason = qor_part_preferences::prefs_last_refusal().value_or(
          "the preference store refused the write");
      qor::log(qor::Level::Warn, kPrefsTarget, "could not keep the unreadable `{}`{} as `{}`", key,
               kind.whose, aside);
      return keep_beside(key, text, kind, reason);
    }
    qor::log(qor::Level::Warn, kPrefsTarget, "kept the unreadable `{}`{} as `{}`", key, kind.whose,
             aside);
    drop_oldest(key, kind);
  }
  const std::optional<std::filesystem::path> store =
      kind.names_the_store ? qor_part_preferences::prefs_path() : std::nullopt;
  // The alert shows plain text: the key as it is, without the log lines' backticks.
  show_save_notice(std::string(kind.notice),
                   aside + (store ? " (" + store->string() + ")" : std::string()));
  return aside;
}

}  // namespace

std::optional<std::string> keep_unreadable_list(std::string_view key, std::string_view text) {
  return keep_aside(key, text, kUnreadable);
}

std::optional<std::string> keep_unmerged_list(std::string_view key, std::string_view text) {
  return keep_aside(key, text, kUnmerged);
}

}  // namespace qor_app
