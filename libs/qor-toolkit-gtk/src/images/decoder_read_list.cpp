#include "images/decoder_read_list.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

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

}  // namespace

std::vector<std::string> decoder_read_list() {
  std::vector<std::string> paths = {"/usr",          "/lib",        "/lib64",
                                    "/etc/ld.so.cache", "/etc/fonts", "/var/cache/fontconfig",
                                    "/proc/self"};
  const auto add = [&paths](std::string path) {
    if (!path.empty() && path.front() == '/') paths.push_back(std::move(path));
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
  return paths;
}

}  // namespace qor_toolkit_gtk
