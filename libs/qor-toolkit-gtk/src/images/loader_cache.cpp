#include "images/loader_cache.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "qor/unique_fd.hpp"

namespace qor_toolkit_gtk {
namespace {

bool is_cache_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// The next line of `text`, its end taken off `text`. Lines end as GLib's line reader ends them:
// at "\r\n", '\n', '\r' or a NUL byte.
std::string_view next_cache_line(std::string_view& text) {
  const std::size_t end = std::min(text.find_first_of(std::string_view("\r\n\0", 3)), text.size());
  const std::string_view line = text.substr(0, end);
  std::size_t skipped = std::min(end + 1, text.size());
  if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++skipped;
  text.remove_prefix(skipped);
  return line;
}

// A C escape after its backslash, as gdk-pixbuf undoes it: \b \f \n \r \t \v, up to three octal
// digits, or the character itself.
char unescaped_char(std::string_view& rest) {
  const char c = rest.front();
  rest.remove_prefix(1);
  switch (c) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      break;
  }
  if (!is_octal_digit(c)) return c;
  unsigned value = static_cast<unsigned>(c - '0');
  for (int digit = 1; digit < 3 && !rest.empty() && is_octal_digit(rest.front()); ++digit) {
    value = value * 8 + static_cast<unsigned>(rest.front() - '0');
    rest.remove_prefix(1);
  }
  return static_cast<char>(value & 0xFF);
}

// The quoted text `line` starts with (after spaces), its escapes undone; none without a closing
// quote.
std::optional<std::string> quoted_text(std::string_view line) {
  while (!line.empty() && is_cache_space(line.front())) line.remove_prefix(1);
  if (line.empty() || line.front() != '"') return std::nullopt;
  line.remove_prefix(1);
  std::string text;
  while (!line.empty()) {
    const char c = line.front();
    line.remove_prefix(1);
    if (c == '"') return text;
    if (c != '\\') {
      text.push_back(c);
      continue;
    }
    if (line.empty()) break;
    text.push_back(unescaped_char(line));
  }
  return std::nullopt;
}

// An absolute path whose every part is a name: what the read list can hold as it is.
bool is_normal_absolute_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  for (std::string_view rest = path.substr(1); !rest.empty();) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view part = rest.substr(0, end);
    if (part.empty() || part == "." || part == "..") return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

}  // namespace

std::vector<std::string> loader_cache_paths(std::string_view cache) {
  std::vector<std::string> paths;
  bool in_entry = false;
  while (!cache.empty()) {
    std::string_view line = next_cache_line(cache);
    while (!line.empty() && is_cache_space(line.front())) line.remove_prefix(1);
    if (line.empty()) {
      in_entry = false;
      continue;
    }
    if (line.front() == '#' || in_entry) continue;
    in_entry = true;
    std::optional<std::string> path = quoted_text(line);
    if (!path || !is_normal_absolute_path(*path)) continue;
    if (std::find(paths.begin(), paths.end(), *path) == paths.end()) {
      paths.push_back(std::move(*path));
    }
  }
  return paths;
}

std::vector<std::string> loaders_in_cache_file(const std::string& path) {
  const qor::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  std::string cache;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    if (cache.size() + static_cast<std::size_t>(got) > kMaxLoaderCacheBytes) return {};
    cache.append(buffer, static_cast<std::size_t>(got));
  }
  return loader_cache_paths(cache);
}

}  // namespace qor_toolkit_gtk
