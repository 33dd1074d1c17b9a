#include "images/decoder_read_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "images/loader_cache.hpp"
#include "images/mapped_libraries.hpp"

namespace qor_toolkit_gtk {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Each of a list of folders separated by colons.
template <class Each>
void each_folder(const std::string& list, Each each) {
  std::string_view left = list;
  while (!left.empty()) {
    const std::size_t end = std::min(left.find(':'), left.size());
    if (end > 0) each(std::string(left.substr(0, end)));
    left.remove_prefix(std::min(end + 1, left.size()));
  }
}

// The user's own folder of a kind, as the base-directory rules find it: its variable, else under
// the home.
std::string user_folder(const char* name, const char* under_home) {
  const std::string set = variable(name);
  if (!set.empty()) return set;
  const std::string home = variable("HOME");
  return home.empty() ? std::string() : home + "/" + under_home;
}

// Whether `path` is `folder` or under it.
bool is_under(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}

// `path` as the list holds it: absolute, without repeated slashes, "." or ".." parts, or a slash
// at the end (XDG_DATA_DIRS often has one); none when it is not absolute or names a place under
// the kernel's own trees (/proc, /sys, /dev), which a variable, a loader cache or a library mapped
// from an odd place could otherwise open to the decoder.
std::optional<std::string> listable(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  for (const std::string_view kernel : {"/proc", "/sys", "/dev"}) {
    if (is_under(normal, kernel)) return std::nullopt;
  }
  return normal;
}

// The paths once each, in their order, those under another one left out: each costs a rule.
std::vector<std::string> without_covered(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    const bool covered = std::any_of(paths.begin(), paths.end(), [&](const std::string& other) {
      return other != path && is_under(path, other);
    });
    const bool repeated = std::find(kept.begin(), kept.end(), path) != kept.end();
    if (!covered && !repeated) kept.push_back(path);
  }
  return kept;
}

}  // namespace

std::vector<std::string> decoder_read_list() {
  std::vector<std::string> paths = {
      "/usr", "/lib", "/lib64", "/etc/ld.so.cache", "/etc/fonts", "/var/cache/fontconfig"};
  paths.insert(paths.end(), kDecoderProcEntries.begin(), kDecoderProcEntries.end());
  const auto add = [&paths](const std::string& path) {
    if (std::optional<std::string> listed = listable(path)) paths.push_back(std::move(*listed));
  };
  const std::string data_home = user_folder("XDG_DATA_HOME", ".local/share");
  const std::string cache_home = user_folder("XDG_CACHE_HOME", ".cache");
  const std::string config_home = user_folder("XDG_CONFIG_HOME", ".config");
  if (!data_home.empty()) {
    add(data_home + "/mime");
    add(data_home + "/fonts");
  }
  each_folder(variable("XDG_DATA_DIRS"), [&](const std::string& data) {
    add(data + "/mime");
    add(data + "/fonts");
  });
  if (const std::string home = variable("HOME"); !home.empty()) add(home + "/.fonts");
  if (!cache_home.empty()) add(cache_home + "/fontconfig");
  if (!config_home.empty()) add(config_home + "/fontconfig");
  for (const char* named : {"GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR", "FONTCONFIG_FILE"}) {
    add(variable(named));
  }
  each_folder(variable("FONTCONFIG_PATH"), add);
  // The program's own libraries, where it loads them from.
  each_folder(variable("LD_LIBRARY_PATH"), add);
  // The loaders a cache of its own lists (a Flatpak's /app, /opt, /nix) open only once a format
  // is asked for.
  if (const std::string cache = variable("GDK_PIXBUF_MODULE_FILE"); !cache.empty()) {
    for (const std::string& loader : loaders_in_cache_file(cache)) add(loader);
  }
  // The folders of the libraries already mapped: a loader's own libraries sit beside them. A
  // library mapped from the root folder is taken alone.
  for (const std::string& library : mapped_library_paths()) {
    const std::size_t slash = library.rfind('/');
    add(slash == 0 ? library : library.substr(0, slash));
  }
  return without_covered(paths);
}

}  // namespace qor_toolkit_gtk
