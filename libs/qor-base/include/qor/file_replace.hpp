#pragma once
// Replacing a small file we own as a whole: a reader sees the old content or the new, never a
// half-written file.

#include <filesystem>
#include <string_view>

#include "qor/expected.hpp"

namespace qor {

// Writes `text` to a temporary file beside `target`, syncs it, renames it over `target` and syncs
// the directory. On failure the temporary file is removed, `target` is left as it was and the
// error's text is answered. Any thread.
Expected<Unit> replace_file(const std::filesystem::path& target, std::string_view text);

}  // namespace qor
