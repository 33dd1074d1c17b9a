#pragma once

// Where automation writes its scratch files.

#include <filesystem>

namespace qor {

// The system temporary directory: TMPDIR when it names a directory, otherwise "/tmp".
std::filesystem::path scratch_dir();

}  // namespace qor
