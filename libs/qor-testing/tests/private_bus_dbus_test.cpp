/*
 * Checks that a PrivateBus starts a message bus of its own, points DBUS_SESSION_BUS_ADDRESS at it,
 * and on destruction ends the daemon and puts the variable back. A separate dbus-send process
 * inherits the variable and acts as the peer.
 */
#include "qor_testing/private_bus.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qor_testing::private_bus_dbus_test {
namespace {

// Collects the command's standard output; the result is empty when the pipe can't be opened.
std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

TEST(PrivateBus, AnswersAnIndependentPeerAndEndsWithTheFixture) {
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, because later changes to the environment may invalidate the pointer from getenv.
  const std::string previous = before ? before : "";
  pid_t pid = -1;
  {
    PrivateBus bus;
    pid = bus.pid();
    EXPECT_EQ(bus.address().rfind("unix:", 0), 0u) << bus.address();
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), bus.address().c_str());
    // Standard error is merged in, so a failed call shows its reason in the test's message.
    const std::string reply =
        run("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
            "org.freedesktop.DBus.GetId 2>&1");
    EXPECT_NE(reply.find("string \""), std::string::npos) << reply;
  }
  // The daemon is reaped, so the pid no longer names a process of ours.
  EXPECT_EQ(::kill(pid, 0), -1);
  // ESRCH means no such process; EPERM would mean that the pid still exists.
  EXPECT_EQ(errno, ESRCH);
  const char* after = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(after ? after : "", previous);
}

}  // namespace
}  // namespace qor_testing::private_bus_dbus_test
