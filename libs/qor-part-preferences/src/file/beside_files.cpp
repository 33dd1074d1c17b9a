// Files of their own beside the store, for texts the store itself cannot hold.
#include <sys/stat.h>

#include <cstdint>
#include <limits>

#include "qor_part_preferences/prefs_file.hpp"
#include "store_io_impl.hpp"

namespace qor_part_preferences {

std::optional<std::filesystem::path> prefs_beside_path(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> path = prefs_path();
  if (!path) return std::nullopt;
  *path += ".";
  *path += std::string(name);
  return path;
}

BesideWrite prefs_write_beside(std::string_view name, std::string_view bytes) {
  detail::clear_refusal();
  const std::optional<std::filesystem::path> path = prefs_beside_path(name);
  if (!path) {
    detail::refuse_change("no file beside the preference store can be named `{}`", name);
    return BesideWrite::Failed;
  }
  if (!path->parent_path().empty()) {
    std::error_code ignored;  // a directory that cannot be made fails the write below
    std::filesystem::create_directories(path->parent_path(), ignored);
  }
  // What is kept beside the store is the store's own data: no more open than the store.
  const std::optional<std::filesystem::path> store = prefs_path();
  const std::optional<mode_t> mode =
      store ? detail::file_mode(detail::store_target(*store)) : std::nullopt;
  switch (detail::place_file(*path, bytes, detail::Placement::New, mode)) {
    case detail::Placed::Done:
      return BesideWrite::Written;
    case detail::Placed::Taken:
      return BesideWrite::Taken;
    case detail::Placed::Failed:
      break;
  }
  return BesideWrite::Failed;
}

std::optional<std::string> prefs_read_beside(std::string_view name) {
  const std::optional<std::filesystem::path> path = prefs_beside_path(name);
  if (!path) return std::nullopt;
  return detail::read_plain_file(*path, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace qor_part_preferences
