#pragma once
// The system calls through which the store reads, writes and replaces its file. The program
// uses the real ones; tests install a table of their own to make one of them fail.

#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace qor_part_preferences::detail {

struct StoreFs {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* bytes, std::size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  // Names a file: a temporary one, or an unnamed one through /proc (as ::linkat).
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  // The wall clock that stamps the times of files.
  timespec (*now)();
  // How long a change waits for a lock that another process holds.
  std::chrono::milliseconds lock_wait;
};

// The table in use: the real calls and a lock wait of 5 s unless a test installed another.
const StoreFs& store_fs() noexcept;
const StoreFs& system_store_fs() noexcept;
// Test support: makes `fs` the table in use (nullptr: the real one) and returns the one before.
const StoreFs* swap_store_fs_for_tests(const StoreFs* fs) noexcept;

// open through the table, repeated while interrupted; -1 with errno on failure.
int open_file(const char* path, int flags, mode_t mode = 0);
// Writes every byte through the table, continuing after short writes and interruptions; false,
// with errno, on any other error.
bool write_file(int fd, std::string_view bytes);

}  // namespace qor_part_preferences::detail
