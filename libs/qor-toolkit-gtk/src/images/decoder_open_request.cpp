// The checks of a decoder's open, apart from the kernel's calls so that they can be fuzzed.
#include "images/decoder_open_request.hpp"

#include <fcntl.h>

namespace qor_toolkit_gtk {
namespace {

// `path` with `prefix` as its first components replaced by `replacement`; none when it does not
// start with them.
std::optional<std::string> replaced_prefix(std::string_view path, std::string_view prefix,
                                           const std::string& replacement) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  if (!rest.empty() && rest.front() != '/') return std::nullopt;
  return replacement + std::string(rest);
}

}  // namespace

bool opens_for_reading_only(std::uint64_t flags) noexcept {
  constexpr std::uint64_t kBeyondReading = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
  // O_TMPFILE holds O_DIRECTORY's bit, which reading a folder sets alone.
  return (flags & kBeyondReading) == 0 && (flags & O_TMPFILE) != O_TMPFILE;
}

std::optional<std::string> path_in_application_view(std::string_view asked, std::string_view base,
                                                    pid_t decoder, pid_t thread) {
  if (asked.empty() || asked.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path;
  if (asked.front() == '/') {
    path = asked;
  } else {
    if (base.empty() || base.front() != '/' || base.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    path = std::string(base) + (base.back() == '/' ? "" : "/") + std::string(asked);
  }
  const std::string own = "/proc/" + std::to_string(decoder);
  if (auto self = replaced_prefix(path, "/proc/self", own)) return self;
  if (auto task =
          replaced_prefix(path, "/proc/thread-self", own + "/task/" + std::to_string(thread))) {
    return task;
  }
  return path;
}

std::vector<std::string> read_list_of(const std::vector<std::string>& list, pid_t decoder) {
  std::vector<std::string> own;
  for (const std::string& entry : list) {
    if (entry.empty() || entry.front() != '/') continue;
    own.push_back(path_in_application_view(entry, "", decoder, decoder).value_or(entry));
  }
  return own;
}

bool within_read_list(std::string_view path, const std::vector<std::string>& allowed) noexcept {
  if (path.empty() || path.front() != '/') return false;
  for (std::string_view entry : allowed) {
    while (entry.size() > 1 && entry.back() == '/') entry.remove_suffix(1);
    if (entry == "/") return true;
    if (path.starts_with(entry) && (path.size() == entry.size() || path[entry.size()] == '/')) {
      return true;
    }
  }
  return false;
}

}  // namespace qor_toolkit_gtk
