// The spare file of the next replacement of a large store, made while nothing waits.
#include "spare_file_impl.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include "store_io_impl.hpp"
#include "temp_files_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

struct Spare {
  std::mutex lock;
  std::filesystem::path target;
  qor::UniqueFd file;
  std::uint64_t room = 0;
  // A child forked after the spare was made shares it: only its maker writes into it.
  pid_t maker = 0;
};

Spare& spare() {
  static Spare& kept = *new Spare;  // leaked: used by the detached writer until exit
  return kept;
}

// Room for a few more records than the store holds now.
std::uint64_t room_for(std::uint64_t size) { return size + size / 8; }

// An unnamed file in `target`'s directory of `room` bytes, every page of it read once.
qor::UniqueFd make_spare(const std::filesystem::path& target, std::uint64_t room) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  int fd;
  do {
    // Its owner's alone until the replacement that takes it gives it the store's bits.
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  qor::UniqueFd file(fd);
  if (!file.valid() || ::ftruncate(file.get(), static_cast<off_t>(room)) != 0) return {};
  // Reading the hole is what puts its pages in memory; the offset stays at the start.
  std::array<char, 65536> buffer;
  for (std::uint64_t at = 0; at < room;) {
    const ssize_t count = ::pread(file.get(), buffer.data(), buffer.size(), static_cast<off_t>(at));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    at += static_cast<std::uint64_t>(count);
  }
  return file;
}

}  // namespace

void prepare_spare(const std::filesystem::path& target, std::uint64_t size) {
  // A spare is named through /proc (link_temp_file); without it none could be.
  static const bool nameable = ::access("/proc/self/fd", X_OK) == 0;
  // A store past the size limit is never rewritten: a spare would only fill memory.
  if (size < kSpareFrom || size > kMaxStoreBytes || !nameable) return;
  Spare& kept = spare();
  {
    std::lock_guard guard(kept.lock);
    if (kept.file.valid() && kept.maker == ::getpid() && kept.target == target &&
        kept.room >= size) {
      return;
    }
  }
  // Made without the lock: a replacement meanwhile writes a file of its own.
  const std::uint64_t room = room_for(size);
  qor::UniqueFd file = make_spare(target, room);
  if (!file.valid()) return;
  std::lock_guard guard(kept.lock);
  kept.target = target;
  kept.file = std::move(file);
  kept.room = room;
  kept.maker = ::getpid();
}

qor::UniqueFd take_spare(const std::filesystem::path& target, mode_t mode,
                         std::filesystem::path& temp) {
  Spare& kept = spare();
  qor::UniqueFd file;
  {
    std::lock_guard guard(kept.lock);
    if (!kept.file.valid() || kept.target != target) return {};
    file = std::move(kept.file);
    kept.room = 0;
    // The maker's spare: this process's copy of its descriptor goes, the file stays the maker's.
    if (kept.maker != ::getpid()) return {};
  }
  // The bits before the name: a file named with looser ones could be opened by anyone they let
  // in, who would then read the text written into it.
  if (::fchmod(file.get(), mode) != 0 || !link_temp_file(file.get(), target, temp)) return {};
  return file;
}

}  // namespace qor_part_preferences::detail
