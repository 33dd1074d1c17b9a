// The writing side of a connection: the main thread's writes never wait for a slow client, and
// what they leave behind goes out whole, before any later line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "server/connection_writer.hpp"

namespace connection_writer_test {
namespace {

using namespace std::chrono_literals;

struct SocketPair {
  SocketPair() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    writer_end = qor::UniqueFd(fds[0]);
    reader_end = qor::UniqueFd(fds[1]);
  }
  // Reads until `bytes` bytes came or the stream ended.
  std::string read(std::size_t bytes) const {
    std::string out;
    char buffer[65536];
    while (out.size() < bytes) {
      const ssize_t got = ::read(reader_end.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
  qor::UniqueFd writer_end;
  qor::UniqueFd reader_end;
};

TEST(ConnectionWriter, AWriteWithoutWaitingKeepsWhatTheSocketRefusesForLater) {
  SocketPair pair;
  qor_script::ConnectionWriter writer(std::move(pair.writer_end));
  // Far more than the socket holds while nobody reads: a write that waited would never return.
  const std::string big = std::string(4 << 20, 'x') + "\n";
  auto written = std::async(std::launch::async, [&] {
    return writer.write_line_without_waiting(big) &&
           writer.write_line_without_waiting("{\"ok\":true}\n");
  });
  ASSERT_EQ(written.wait_for(30s), std::future_status::ready) << "the write waited for the reader";
  ASSERT_TRUE(written.get());

  // A line from another thread waits for the kept bytes, then follows them whole.
  auto sample = std::async(std::launch::async, [&] { return writer.write_line("sample\n"); });
  const std::string expected = big + "{\"ok\":true}\n" + "sample\n";
  const std::string got = pair.read(expected.size());
  EXPECT_TRUE(sample.get());
  EXPECT_TRUE(writer.flush());
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "lines mixed or lost";
}

TEST(ConnectionWriter, KeptBytesForAPeerThatHasGoneFailTheFlush) {
  SocketPair pair;
  qor_script::ConnectionWriter writer(std::move(pair.writer_end));
  ASSERT_TRUE(writer.write_line_without_waiting(std::string(8 << 20, 'x') + "\n"));
  pair.reader_end = qor::UniqueFd();
  EXPECT_FALSE(writer.flush());
  EXPECT_FALSE(writer.write_line_without_waiting("{\"ok\":true}\n"));
}

}  // namespace
}  // namespace connection_writer_test
