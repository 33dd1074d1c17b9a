#pragma once
// A file-system seam that notes, for each large write of the store's text, how much of the
// memory it copies the kernel has met before: the pages of the file it fills (in memory
// already?) and the text it copies from (memory an earlier read or write of the store copied
// into or out of?). On a virtual machine, memory the kernel copies into or out of for the first
// in a while costs a fault a page: for a large save, more than the rest of its write. Installed
// for its scope; one at a time.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "file/store_fs_impl.hpp"
#include "qor/unique_fd.hpp"

namespace qor_part_preferences::test_support {

class WatchedWrites {
 public:
  // Smaller writes (appended lines, small stores) are not noted.
  static constexpr std::size_t kNotedFrom = std::size_t{64} << 10;

  WatchedWrites() : table_(detail::system_store_fs()) {
    table_.read = &watched_read;
    table_.write = &watched_write;
    {
      std::lock_guard guard(state().lock);
      state().copied.clear();
      state().pages_in_memory.clear();
      state().text_met.clear();
    }
    previous_ = detail::swap_store_fs_for_tests(&table_);
  }
  ~WatchedWrites() { detail::swap_store_fs_for_tests(previous_); }
  WatchedWrites(const WatchedWrites&) = delete;
  WatchedWrites& operator=(const WatchedWrites&) = delete;

  // For each noted write, in order: the share of the file's pages it fills that were in memory
  // before it (-1 when that could not be told).
  std::vector<double> pages_in_memory() const {
    std::lock_guard guard(state().lock);
    return state().pages_in_memory;
  }
  // For each noted write, in order: the share of its bytes that lie in memory an earlier read or
  // write through the seam copied into or out of.
  std::vector<double> text_met() const {
    std::lock_guard guard(state().lock);
    return state().text_met;
  }

 private:
  using Range = std::pair<std::uintptr_t, std::uintptr_t>;  // [first, end)

  struct State {
    std::mutex lock;  // the writes come from the store's writer thread
    std::vector<Range> copied;
    std::vector<double> pages_in_memory;
    std::vector<double> text_met;
  };
  static State& state() {
    static State noted;
    return noted;
  }

  static Range range_of(const void* bytes, std::size_t count) {
    const auto first = reinterpret_cast<std::uintptr_t>(bytes);
    return {first, first + count};
  }

  static ssize_t watched_read(int fd, void* buffer, std::size_t count) {
    const ssize_t done = detail::system_store_fs().read(fd, buffer, count);
    if (done > 0) {
      std::lock_guard guard(state().lock);
      state().copied.push_back(range_of(buffer, static_cast<std::size_t>(done)));
    }
    return done;
  }

  static ssize_t watched_write(int fd, const void* bytes, std::size_t count) {
    if (count >= kNotedFrom) {
      const double in_memory = share_in_memory(fd, count);
      std::lock_guard guard(state().lock);
      state().pages_in_memory.push_back(in_memory);
      state().text_met.push_back(share_met(range_of(bytes, count)));
    }
    const ssize_t done = detail::system_store_fs().write(fd, bytes, count);
    if (done > 0) {
      std::lock_guard guard(state().lock);
      state().copied.push_back(range_of(bytes, static_cast<std::size_t>(done)));
    }
    return done;
  }

  // The share of `text` that the ranges copied so far cover. Under the lock.
  static double share_met(Range text) {
    std::vector<Range> copied = state().copied;
    std::sort(copied.begin(), copied.end());
    std::uintptr_t covered = 0;
    std::uintptr_t reached = text.first;
    for (const auto& [first, end] : copied) {
      const std::uintptr_t from = std::max(first, reached);
      const std::uintptr_t to = std::min(end, text.second);
      if (from < to) {
        covered += to - from;
        reached = to;
      }
    }
    return static_cast<double>(covered) / static_cast<double>(text.second - text.first);
  }

  // The share of the pages of the next `count` bytes at `fd`'s offset that are in the page cache,
  // told through a mapping of its own (the file may be open for writing only).
  static double share_in_memory(int fd, std::size_t count) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const qor::UniqueFd reading(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (at < 0 || !reading.valid()) return -1;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t start = static_cast<std::size_t>(at) / page * page;
    const std::size_t length =
        (static_cast<std::size_t>(at) + count - start + page - 1) / page * page;
    // Pages past the end of the file are mapped too, and told as not in memory.
    void* map =
        ::mmap(nullptr, length, PROT_READ, MAP_SHARED, reading.get(), static_cast<off_t>(start));
    if (map == MAP_FAILED) return -1;
    std::vector<unsigned char> in_memory(length / page);
    const bool told = ::mincore(map, length, in_memory.data()) == 0;
    ::munmap(map, length);
    if (!told) return -1;
    std::size_t resident = 0;
    for (unsigned char page_state : in_memory) resident += page_state & 1;
    return static_cast<double>(resident) / static_cast<double>(in_memory.size());
  }

  detail::StoreFs table_;
  const detail::StoreFs* previous_ = nullptr;
};

}  // namespace qor_part_preferences::test_support
