#include "qor/file_replace.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qor/unique_fd.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor::file_replace_test {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t bits_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The bits of each file created in `dir` while it lives, read as soon as its creation is told
// (a file gone by then is not noted).
class CreationWatch {
 public:
  explicit CreationWatch(const std::filesystem::path& dir)
      : dir_(dir), inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(inotify_.get(), dir.c_str(), IN_CREATE);
    thread_ = std::thread([this] { watch(); });
  }
  ~CreationWatch() { stop(); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  std::vector<mode_t> stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void watch() {
    alignas(inotify_event) char buffer[4096];
    while (running_.load()) {
      pollfd ready{inotify_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) continue;
      const ssize_t count = ::read(inotify_.get(), buffer, sizeof buffer);
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        struct stat info {};
        if (event->len > 0 && ::stat((dir_ / event->name).c_str(), &info) == 0) {
          seen_.push_back(info.st_mode & 0777);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  std::filesystem::path dir_;
  UniqueFd inotify_;
  std::atomic<bool> running_{true};
  std::vector<mode_t> seen_;
  std::thread thread_;
};

// A file the user made private stays so, and is never named, even as the temporary file, with
// bits that would let others open it.
TEST(ReplaceFile, KeepsTheBitsOfTheFileItReplaces) {
  const qor_testing::TempDir dir;
  const mode_t old_umask = ::umask(022);
  for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0400}}) {
    SCOPED_TRACE(testing::Message() << std::oct << bits);
    const std::filesystem::path target = dir.path() / "kept";
    ASSERT_TRUE(replace_file(target, "old").ok());
    ASSERT_EQ(::chmod(target.c_str(), bits), 0);
    CreationWatch watch(dir.path());
    ASSERT_TRUE(replace_file(target, "new").ok());
    for (const mode_t seen : watch.stop()) EXPECT_EQ(seen & ~bits, 0u) << std::oct << seen;
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(bits_of(target), bits);
    std::filesystem::remove(target);
  }
  // A new file: 0666 less the umask.
  const std::filesystem::path fresh = dir.path() / "fresh";
  ASSERT_TRUE(replace_file(fresh, "text").ok());
  EXPECT_EQ(bits_of(fresh), 0644u);
  ::umask(old_umask);
}

}  // namespace
}  // namespace qor::file_replace_test
