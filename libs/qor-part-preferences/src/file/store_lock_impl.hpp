#pragma once
// The store's lock among processes: an advisory lock on "<store>.lock" beside the store's file,
// held by every change from its read to the end of its write. The file stays; only the lock
// on it comes and goes (a lock file removed after use could be locked by one process and
// recreated by another at the same time). It is made, or narrowed to, its owner's read and write
// and what the store allows others: anyone who can open it can stall every change.

#include <filesystem>
#include <string>

#include "qor/expected.hpp"
#include "qor/unique_fd.hpp"

namespace qor_part_preferences::detail {

// Takes the lock of the store file `target`, waiting for another process that holds it at most
// store_fs().lock_wait. The lock is held while the returned descriptor is open. On failure, the
// reason in words.
qor::Expected<qor::UniqueFd> lock_store_file(const std::filesystem::path& target);

}  // namespace qor_part_preferences::detail
