#pragma once
// A file-system seam for the store's tests: the real calls, counted, with one of them made to
// fail, writes cut short, the clock moved on or the lock wait shortened. Installed for the
// fixture's scope; one at a time.

#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "file/store_fs_impl.hpp"

namespace qor_part_preferences::test_support {

class FaultyFs {
 public:
  struct Script {
    std::string fail_op;  // "open", "read", "write", "fsync" or "rename"; empty: none fails
    int fail_from = 1;    // the first call of that operation that fails (1: the first)
    int error = EIO;
    std::string open_only;  // with "open": only paths containing this fail
    std::size_t most_written = std::numeric_limits<std::size_t>::max();  // bytes per write
    time_t clock_ahead = 0;                                              // seconds
  };

  explicit FaultyFs(Script script, std::chrono::milliseconds lock_wait = std::chrono::seconds(5))
      : table_(make_table(lock_wait)) {
    state() = State{std::move(script), {}};
    previous_ = detail::swap_store_fs_for_tests(&table_);
  }
  ~FaultyFs() { detail::swap_store_fs_for_tests(previous_); }
  FaultyFs(const FaultyFs&) = delete;
  FaultyFs& operator=(const FaultyFs&) = delete;

  // How many times `op` was called.
  int calls(const std::string& op) const { return state().calls[op]; }

 private:
  struct State {
    Script script;
    std::map<std::string, int> calls;
  };
  static State& state() {
    static State current;
    return current;
  }
  static const detail::StoreFs& real() { return detail::system_store_fs(); }

  // Counts the call; true when it is to fail, with errno set.
  static bool fails(const std::string& op, std::string_view path = {}) {
    State& s = state();
    const int call = ++s.calls[op];
    if (op != s.script.fail_op || call < s.script.fail_from) return false;
    if (!s.script.open_only.empty() && path.find(s.script.open_only) == std::string_view::npos) {
      return false;
    }
    errno = s.script.error;
    return true;
  }

  static detail::StoreFs make_table(std::chrono::milliseconds lock_wait) {
    return {
        [](const char* path, int flags, mode_t mode) {
          return fails("open", path) ? -1 : real().open(path, flags, mode);
        },
        [](int fd, void* buffer, std::size_t count) -> ssize_t {
          return fails("read") ? -1 : real().read(fd, buffer, count);
        },
        [](int fd, const void* bytes, std::size_t count) -> ssize_t {
          if (fails("write")) return -1;
          return real().write(fd, bytes, std::min(count, state().script.most_written));
        },
        [](int fd) { return fails("fsync") ? -1 : real().fsync(fd); },
        [](const char* from, const char* to) {
          return fails("rename") ? -1 : real().rename(from, to);
        },
        [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
          return fails("link") ? -1 : real().linkat(from_dir, from, to_dir, to, flags);
        },
        [] {
          timespec now = real().now();
          now.tv_sec += state().script.clock_ahead;
          return now;
        },
        lock_wait,
    };
  }

  detail::StoreFs table_;
  const detail::StoreFs* previous_;
};

}  // namespace qor_part_preferences::test_support
