/*
 * Checks that ignoring SIGPIPE, set twice here, turns a write to a broken pipe into an EPIPE
 * error.
 */
#include "qor/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace process_test {
namespace {

TEST(Process, WritingToAClosedPipeFailsInsteadOfEndingTheProcess) {
  qor::ignore_sigpipe();
  qor::ignore_sigpipe();  // idempotent
  struct sigaction current {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_IGN);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the only read end closed, the write below has no reader.
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

}  // namespace
}  // namespace process_test
