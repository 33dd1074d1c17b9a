/*
 * Exercises ownership of file descriptors and complete writes on real pipes. Each test wraps raw
 * pipe ends, then asks the kernel whether a descriptor is still open, so closing is observed and
 * not inferred from the wrapper's state.
 */
#include "qor/unique_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace unique_fd_test {
namespace {

// F_GETFD changes nothing and fails on a closed descriptor. A number reused by a later open would
// count as open again.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhenItGoesAndOnMoveAssignment) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    qor::UniqueFd read_end(fds[0]);
    qor::UniqueFd write_end(fds[1]);
    qor::UniqueFd moved = std::move(write_end);
    EXPECT_FALSE(write_end.valid());
    EXPECT_EQ(moved.get(), fds[1]);
    moved = qor::UniqueFd();
    EXPECT_FALSE(is_open(fds[1]));
    EXPECT_TRUE(is_open(fds[0]));
  }
  EXPECT_FALSE(is_open(fds[0]));
}

TEST(UniqueFd, CloseReportsAndReleaseHandsOver) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  qor::UniqueFd read_end(fds[0]);
  EXPECT_TRUE(read_end.close());
  EXPECT_FALSE(read_end.close());  // nothing left to close
  qor::UniqueFd write_end(fds[1]);
  const int raw = write_end.release();
  EXPECT_FALSE(write_end.valid());
  EXPECT_TRUE(is_open(raw));
  ::close(raw);
}

// A pipe takes far less than 1 MiB at once, so the write is split; every byte still arrives.
TEST(WriteAll, WritesEveryByteThroughShortWrites) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  qor::UniqueFd read_end(fds[0]);
  qor::UniqueFd write_end(fds[1]);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
  std::string received;
  // The reader has to run alongside the write: once the pipe is full, a blocking write waits until
  // someone drains it.
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(read_end.get(), buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  EXPECT_TRUE(qor::write_all(write_end.get(), sent));
  // Closing the last write end gives the reader end-of-file; without it, join would wait forever.
  write_end.reset();
  reader.join();
  EXPECT_EQ(received, sent);
  EXPECT_FALSE(qor::write_all(-1, "x"));
}

}  // namespace
}  // namespace unique_fd_test
