// Counting the user's tasks for a decoder's thread limit, and which kernels count them apart.
#include "images/decoder_thread_bound.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <string>

namespace qor_toolkit_gtk {
namespace {

// The kernel release that began counting RLIMIT_NPROC per user namespace.
constexpr unsigned kPerNamespaceMajor = 5;
constexpr unsigned kPerNamespaceMinor = 14;

// The whole number at the start of `text`, and what follows it.
std::optional<std::uint64_t> leading_number(std::string_view& text) noexcept {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The first number of the line starting with `key` ("Uid:"), tabs and spaces before it skipped.
std::optional<std::uint64_t> field(std::string_view status, std::string_view key) noexcept {
  std::size_t at = 0;
  while (at < status.size()) {
    const std::size_t end = std::min(status.find('\n', at), status.size());
    std::string_view line = status.substr(at, end - at);
    if (line.starts_with(key)) {
      line.remove_prefix(key.size());
      while (!line.empty() && (line.front() == '\t' || line.front() == ' ')) line.remove_prefix(1);
      return leading_number(line);
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The start of a small file, read whole up to `buffer`'s size.
std::string_view read_start(const char* path, char* buffer, std::size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read_now = read(fd, buffer + got, size - got);
    if (read_now <= 0) break;
    got += static_cast<std::size_t>(read_now);
  }
  (void)close(fd);
  return {buffer, got};
}

}  // namespace

bool counts_tasks_per_namespace(std::string_view release) noexcept {
  const std::optional<std::uint64_t> major = leading_number(release);
  if (!major || !release.starts_with('.')) return false;
  release.remove_prefix(1);
  const std::optional<std::uint64_t> minor = leading_number(release);
  if (!minor) return false;
  return *major > kPerNamespaceMajor ||
         (*major == kPerNamespaceMajor && *minor >= kPerNamespaceMinor);
}

std::optional<TaskStatus> task_status_from(std::string_view status) noexcept {
  const std::optional<std::uint64_t> user = field(status, "Uid:");
  const std::optional<std::uint64_t> threads = field(status, "Threads:");
  if (!user || !threads || *user > static_cast<uid_t>(-1)) return std::nullopt;
  return TaskStatus{static_cast<uid_t>(*user), *threads};
}

std::optional<std::uint64_t> user_task_count(uid_t user, pid_t except) {
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return std::nullopt;
  std::uint64_t tasks = 0;
  // "Uid:" and "Threads:" come within the first 2 KiB of the file on every kernel.
  char buffer[4096];
  while (const dirent* entry = readdir(processes)) {
    std::string_view name = entry->d_name;
    const std::optional<std::uint64_t> pid = leading_number(name);
    if (!pid || !name.empty() || static_cast<pid_t>(*pid) == except) continue;
    const std::string path = "/proc/" + std::string(entry->d_name) + "/status";
    // A process that ended since the listing has no tasks to count.
    const std::optional<TaskStatus> status =
        task_status_from(read_start(path.c_str(), buffer, sizeof buffer));
    if (status && status->real_user == user) tasks += status->threads;
  }
  (void)closedir(processes);
  return tasks;
}

std::optional<rlim_t> decoder_task_limit(bool counted_apart, std::optional<std::uint64_t> others,
                                         rlim_t allowance) noexcept {
  if (counted_apart) return allowance;
  if (!others) return std::nullopt;
  return static_cast<rlim_t>(*others) + allowance;
}

}  // namespace qor_toolkit_gtk
