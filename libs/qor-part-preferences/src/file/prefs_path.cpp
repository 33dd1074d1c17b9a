// Where the preference store file lives.
#include <string>

#include "qor/app_dirs.hpp"
#include "qor/env.hpp"
#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences {

std::optional<std::filesystem::path> prefs_path() {
  std::optional<std::string> dir = qor::env_bytes("QOR_PREFS_DIR");
  if (dir && !dir->empty()) {
    // The directory's bytes and the id are used as they are, relative paths included.
    std::optional<std::string> id = qor::env_text("QOR_APP_ID");
    const std::string file_name = id && !id->empty() ? *id : qor::built_in_app_id();
    // Joined with a separator rather than path::operator/, so an id beginning with "/" still
    // names a file inside the directory.
    std::string path = std::move(*dir);
    if (path.back() != '/') path += '/';
    path += file_name;
    path += ".store";
    return std::filesystem::path(std::move(path));
  }
  std::optional<std::filesystem::path> config = qor::app_config_dir();
  if (!config) return std::nullopt;
  return *config / "preferences.store";
}

}  // namespace qor_part_preferences
