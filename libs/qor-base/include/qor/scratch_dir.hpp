#pragma once

// Where automation writes its scratch files, and where it resolves relative paths.

#include <filesystem>
#include <optional>

namespace qor {

// The system temporary directory: TMPDIR when it names a directory, otherwise "/tmp".
std::filesystem::path scratch_dir();

// The directory relative paths of this thread are taken from: the one set for the thread, else
// the system temporary directory (TMPDIR, otherwise "/tmp").
std::filesystem::path relative_base_dir();
// Sets this thread's base directory; none returns to the temporary directory.
void set_relative_base_dir(std::optional<std::filesystem::path> dir);

}  // namespace qor
