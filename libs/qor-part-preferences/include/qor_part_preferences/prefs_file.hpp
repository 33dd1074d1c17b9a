#pragma once
// The preference store file: key and value texts kept across runs in one small text file, one
// "key=value" line per entry in ascending byte order of the keys.
//
// Every operation is self-contained: it takes one process-wide lock, reads the file, works on
// the map and, for a change, writes the whole file again through a temporary file, fsync and a
// rename, so a reader (or a crash) sees either the old file or the new one (prefs_set_appended
// appends a small change as one synced line instead). A change also holds
// an advisory lock on "<store>.lock" beside the file from its read to its rename, so changes of
// several processes never lose each other's keys; one that cannot get that lock within 5 s
// fails. A read is parsed again only when the file changed (its inode, size or times), so a
// change made on disk by another program is seen by the next operation. A store that is a
// symbolic link stays one: the file it points to is read and replaced. The replacement keeps
// the permission bits of the file it replaces, and a write first removes the temporary files
// that writers which died left behind. A store larger than 64 MiB, or of more than 1,000,000
// entries, is neither read nor rewritten, and no change makes one; reading one the limits accept
// costs little more memory than its file. Failures and refusals are logged at WARN under
// "qor_part_preferences::prefs_file" and reported as false; callers decide what else to report. Any
// thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "qor/expected.hpp"
#include "qor/function.hpp"

namespace qor_part_preferences {

// Ordered by the bytes of the key, a prefix first ("a" < "a.b" < "b", "Z" < "a").
using PrefsMap = std::map<std::string, std::string, std::less<>>;

// The size past which a store is neither read nor rewritten, and which no change makes it pass.
inline constexpr std::uint64_t kPrefsMaxStoreBytes = std::uint64_t{64} << 20;

// The value stored under `key`, or none (also when there is no file or it cannot be read).
std::optional<std::string> prefs_get(std::string_view key);
// Stores `value` under `key` and rewrites the file; whether the write succeeded (true once the
// new file is renamed into place). A key or value that is not UTF-8 is refused and nothing is
// written. A file that cannot be read or is too large is left alone and the write refused
// (false). Lines of the file that are not UTF-8 hold no entry for any read; a change first
// appends them to "<store>.corrupt" and then writes the file without them.
bool prefs_set(std::string_view key, std::string_view value);
// As prefs_set, for a small value changed often (the section shown) in a store that may be large:
// the change is appended to the file as one line and synced, rather than the file written whole,
// while the lines appended since the store was last written whole stay small beside it (at most
// 1 MiB, and no more than the rest of the file past 64 KiB). Otherwise, and for a value of 64 KiB
// or more, the file is written whole, which folds every appended line in. The appended lines
// follow a line "#appended" that holds no entry; readers that do not know it read them as any
// line (a key's later line wins). After it, a last line without LF (an append cut short) holds
// no entry.
bool prefs_set_appended(std::string_view key, std::string_view value);
// Makes the value a change stores from the value the key holds (none when absent), or refuses
// the change with an error.
using PrefsUpdate =
    qor::UniqueFunction<qor::Expected<std::string>(std::optional<std::string> current)>;
// As prefs_set with the value `update` makes, called once with the key's value as read under the
// store's locks among threads and processes, which are held until the write: no change made in
// between is lost. Its error refuses the change, and is logged and kept as its refusal.
bool prefs_update(std::string_view key, PrefsUpdate update);
// As PrefsUpdate, reading the key's value where it lies rather than from a copy, for values as
// large as whole documents. The view answered is written: it may be `current` itself or text the
// caller keeps alive until prefs_update_in_place returns.
using PrefsInPlaceUpdate = qor::UniqueFunction<qor::Expected<std::string_view>(
    std::optional<std::string_view> current)>;
// As prefs_update, with no copy of the value read nor of the value made.
bool prefs_update_in_place(std::string_view key, PrefsInPlaceUpdate update);
// Removes `key`: the result of the rewrite when it was present; false, with the file untouched
// (not even created), when it was absent or the file cannot be read.
bool prefs_remove(std::string_view key);
bool prefs_contains(std::string_view key);

// The value of `key` on a line of the store that is not UTF-8 text (the last such line of the
// key), unescaped byte for byte: such a line holds no entry for any other read. None when no
// such line names the key.
std::optional<std::string> prefs_get_unreadable(std::string_view key);

// Files of their own beside the store, "<store>.<name>", for texts the store cannot hold (too
// large, or not UTF-8).
enum class BesideWrite : std::uint8_t { Written = 0, Taken = 1, Failed = 2 };
// The path of "<store>.<name>"; none without a store path, or when `name` is empty or holds "/"
// or NUL.
std::optional<std::filesystem::path> prefs_beside_path(std::string_view name);
// Writes `bytes` as "<store>.<name>" through a temporary file, fsync and a link, so that a file
// already of that name is never replaced (Taken). The file gets the store's permission bits (0666
// less the umask without a store). A failed write is logged at WARN, kept as the calling
// thread's refusal (prefs_last_refusal) and leaves nothing behind.
BesideWrite prefs_write_beside(std::string_view name, std::string_view bytes);
// The bytes of "<store>.<name>"; none when it is missing or cannot be read.
std::optional<std::string> prefs_read_beside(std::string_view name);

// Makes ready what the next change of a large store (1 MiB or more) writes into: a file of the
// store's size, unnamed until the change names it, whose pages are read into memory now. On a
// virtual machine, pages the kernel finds and fills during a write cost the most of a save
// (20-60 ms for a 7 MB store, against 1-2 ms for pages in place). Each change of such a store
// makes the next one ready itself; this is for the first, called where waiting costs nothing,
// as a writer thread after the store was loaded. The file holds no disk block before it is
// written, and is gone with the process. Any thread.
void prefs_prepare_change();

// Why the calling thread's last prefs_set, prefs_remove or prefs_save was refused: the text of
// the WARN line that said so. None after one that succeeded, and for a refusal without a line
// (no path; a removal of an absent key).
std::optional<std::string> prefs_last_refusal();

// Told each time a change moved lines of the store that are not text into a file beside it
// ("<store>.corrupt", then numbered), with that file; on the changing thread, while the store is
// locked, so it must not use the store itself (posting a notice is what it is for). One per
// process: a new listener replaces the last, an empty one removes it.
using PrefsAsideListener = qor::SharedFn<void(const std::filesystem::path& aside)>;
void set_prefs_aside_listener(PrefsAsideListener listener);

// How long a thread that must not wait for a store that stopped answering (a network home that
// hung) waits for the store's first read.
inline constexpr std::chrono::milliseconds kStoreReadWait{2000};

// Begins reading the store on a thread of its own, so that the first reads find it read. Once
// per process; later calls do nothing. Any thread.
void prefs_read_ahead();
// From now on, a read of the calling thread (prefs_get, prefs_get_unreadable, prefs_contains,
// prefs_load) made while the read begun by prefs_read_ahead is under way waits for it at most
// until kStoreReadWait after it began; past that, and until it ends, the read answers as for a
// store without a file, and the first such read logs at WARN that the store did not answer.
// Changes still wait for the store. For the main thread, whose turns must not wait for a disk.
void prefs_read_without_waiting();
// Whether the store answers the calling thread's reads: false only on a thread that does not
// wait for it, while reads answer as for a store without a file (see above). Does not wait.
bool prefs_store_answered();
// Until when a thread that must not wait for a store that stopped answering waits for a read:
// the read ahead's bound while it is under way, else kStoreReadWait from now.
std::chrono::steady_clock::time_point prefs_read_deadline();

// "<QOR_PREFS_DIR>/<QOR_APP_ID or the built-in id>.store" when QOR_PREFS_DIR is set and not
// empty, else "preferences.store" in the application's configuration directory; none when
// neither can be made. Computed anew by every operation.
std::optional<std::filesystem::path> prefs_path();

// The whole file as a map; the empty map when there is no path or no readable UTF-8 file.
PrefsMap prefs_load();
// The entries whose keys begin with `prefix`, as prefs_load has them, without copying the others
// (a store may hold a long list beside them).
PrefsMap prefs_load_starting_with(std::string_view prefix);
// Writes `entries` as the whole file, whatever it held; whether the write succeeded. Without a
// path, or with a key or value that is not UTF-8, false.
bool prefs_save(const PrefsMap& entries);

// The store's text form: "\" "=" LF CR are written as "\\" "\e" "\n" "\r".
std::string prefs_escape(std::string_view text);
// prefs_escape's text appended to `out`.
void append_prefs_escaped(std::string& out, std::string_view text);
// Undoes prefs_escape; "\" before any other character is dropped, as is a final lone "\".
std::string prefs_unescape(std::string_view text);

// The entries of a store file's bytes; none when they are not valid UTF-8. Lines end at LF (one
// CR before it is dropped); empty lines and lines without "=" are skipped; a key's later line
// wins.
std::optional<PrefsMap> prefs_parse(std::string_view bytes);
// The file text of `entries`: one escaped "key=value" line each, every line ending in LF.
std::string prefs_format(const PrefsMap& entries);

}  // namespace qor_part_preferences
