// The server on real loopback sockets, with fake hosts behind the sessions.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qor/unique_fd.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/script_client.hpp"
#include "script_server_fixture.hpp"

namespace qor_script::script_server_tcp_test {
namespace {

using namespace std::chrono_literals;
using qor_testing::ScriptClient;
using test_support::RunningServer;
using test_support::test_settings;

constexpr std::string_view kWaitIdle = R"({"op":"wait_idle"})";

// Whether a thread of this process is blocked in accept4 (the server, back in its accept loop),
// within a few seconds.
bool a_thread_waits_in_accept() {
  // For a blocked thread the syscall file in /proc starts with the number of the call. The added
  // space keeps a longer number with the same leading digits from matching.
  const std::string accepting = std::to_string(SYS_accept4) + " ";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream syscall(task.path() / "syscall");
      std::string line;
      // If the file cannot be read, for example because the thread has just ended, the line stays
      // empty and does not match.
      std::getline(syscall, line);
      if (line.starts_with(accepting)) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}
const std::string kWaitIdleReply =
    R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":"wait_idle"})";

// A guess on a new connection each time waits as long as on one connection: the pauses belong
// to the peer's address.
TEST(ScriptServer, AnswersAWrongTokenExactlyAndEverMoreSlowlyAcrossConnections) {
  RunningServer server;
  const auto started = std::chrono::steady_clock::now();
  for (int guess = 0; guess < 3; ++guess) {
    ScriptClient client(server.port());
    EXPECT_EQ(
        client.request("nope", kWaitIdle),
        R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})");
  }
  // The pauses add up to 50 + 100 + 200 = 350 ms. Only the lower bound is checked, since a slow
  // machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 350ms) << "guesses wait 50, 100, 200 ms";
  ScriptClient client(server.port());
  EXPECT_EQ(client.request("secret", kWaitIdle), kWaitIdleReply);
  // The three wrong guesses must not have reached a host, so the journal holds the one step sent
  // with the right token.
  EXPECT_EQ(server.journal(), std::vector<std::string>{"step wait_idle"});
}

TEST(ScriptServer, KeepsTheConnectionAfterAnEmptyLineAndTakesCrLf) {
  RunningServer server;
  ScriptClient client(server.port());
  // An empty line counts as a request that cannot be parsed: it gets an error reply, and the
  // connection stays open for the next line.
  ASSERT_TRUE(client.send("\n"));
  const auto reply = client.read_line();
  ASSERT_TRUE(reply);
  // Just the start of the message is compared, as the rest depends on the wording of the parser.
  EXPECT_TRUE(reply->starts_with(R"({"ok":false,"error":"bad request: )")) << *reply;
  ASSERT_TRUE(client.send(R"({"token":"secret","step":{"op":"wait_idle"}})"
                          "\r\n"));
  EXPECT_EQ(client.read_line(), kWaitIdleReply);
}

TEST(ScriptServer, AnswersTwoLinesOfOnePacketInOrder) {
  RunningServer server;
  ScriptClient client(server.port());
  // Both requests go out in one send, so the server must keep what follows the first line break
  // for the next read. The second uses the array form, token first and step second, which is
  // accepted like the object form.
  ASSERT_TRUE(client.send(R"({"token":"secret","step":{"op":"wait_idle"}})"
                          "\n"
                          R"(["secret",{"op":"id_catalog"}])"
                          "\n"));
  EXPECT_EQ(client.read_line(), kWaitIdleReply);
  EXPECT_EQ(client.read_line(),
            R"({"ok":true,"retryable":false,"screenshot_unsupported":false,"data":"id_catalog"})");
}

TEST(ScriptServer, ClosesAConnectionThatSendsNonUtf8AndServesTheNext) {
  RunningServer server;
  {
    ScriptClient client(server.port());
    // The byte c3 opens a two-byte UTF-8 sequence, but 28 is not a valid continuation byte, so the
    // line is not UTF-8. The server closes instead of answering with an error.
    ASSERT_TRUE(client.send("{\"token\":\"\xc3\x28\"}\n"));
    EXPECT_TRUE(client.wait_closed());
  }
  ScriptClient next(server.port());
  EXPECT_EQ(next.request("secret", kWaitIdle), kWaitIdleReply);
}

TEST(ScriptServer, ClosesAConnectionWhoseLineExceedsTheCap) {
  ServerSettings settings = test_settings("secret");
  settings.max_line_bytes = 100000;
  RunningServer server(std::move(settings));
  ScriptClient client(server.port());
  // Sent without any "\n": the server must give up instead of waiting for one.
  client.send(std::string(150000, ' '));
  EXPECT_TRUE(client.wait_closed());
  ScriptClient next(server.port());
  EXPECT_EQ(next.request("secret", kWaitIdle), kWaitIdleReply);
}

TEST(ScriptServer, TheShippedCapEndsALineOfMoreThanSixteenMebibytes) {
  RunningServer server;
  ScriptClient client(server.port());
  const std::string chunk(1 << 20, ' ');
  bool closed_early = false;
  // Seventeen chunks of 1 MiB pass the cap of 16 MiB. The server may close while they are still
  // being sent, which makes a send fail and ends the loop, or just afterwards, so either outcome
  // is accepted below.
  for (int i = 0; i < 17 && !closed_early; ++i) closed_early = !client.send(chunk);
  EXPECT_TRUE(closed_early || client.wait_closed());
}

TEST(ScriptServer, ASecondClientWaitsForTheFirst) {
  RunningServer server;
  ScriptClient first(server.port());
  EXPECT_EQ(first.request("secret", kWaitIdle), kWaitIdleReply);
  ScriptClient second(server.port());  // waits in the backlog
  // Connecting and sending succeed although the server has not accepted yet: the kernel completes
  // the connection and holds the bytes until then.
  ASSERT_TRUE(second.send_request("secret", kWaitIdle));
  // Silence for 300 ms shows the second client is not being served; its request is answered only
  // after the first connection closes.
  EXPECT_EQ(second.read_line(300ms), std::nullopt);
  EXPECT_EQ(first.request("secret", kWaitIdle), kWaitIdleReply);
  first.close();
  EXPECT_EQ(second.read_line(), kWaitIdleReply);
}

// The bridge asks the writer whether the client is gone before each retry of a step.
TEST(ScriptServer, TheWriterSeesTheClientHangUp) {
  // Uses a listening socket of its own in place of the server, so that the test holds the
  // ConnectionWriter and can question it directly.
  qor::UniqueFd listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listening.get(), 4), 0);
  // The port was left at zero, so bind picked a free one. This writes it back into the address,
  // which the clients below then connect to.
  ASSERT_EQ(::getsockname(listening.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  struct Case {
    const char* name;
    // How the client leaves. The cases are lambdas without captures, so they convert to this plain
    // function pointer.
    void (*leave)(qor::UniqueFd& client);
  };
  const Case cases[] = {
      {"close", [](qor::UniqueFd& client) { client.reset(); }},
      {"end of sending", [](qor::UniqueFd& client) { ::shutdown(client.get(), SHUT_WR); }},
      {"reset",
       [](qor::UniqueFd& client) {
         // Lingering switched on with a time of zero makes close() send a reset instead of an
         // orderly end.
         const linger abort{1, 0};
         ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
         client.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), length), 0);
    qor::UniqueFd served(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(served.valid());
    ConnectionWriter writer(std::move(served));
    // Requests not read yet are no hang-up.
    ASSERT_EQ(::write(client.get(), "x\n", 2), 2);
    EXPECT_FALSE(writer.peer_hung_up());
    c.leave(client);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // The hang-up takes a moment to arrive, so it is polled for. The two bytes sent earlier are
    // still unread, so the writer has to notice it without reading up to the end of the stream.
    while (!writer.peer_hung_up() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(writer.peer_hung_up());
  }
}

TEST(ScriptServer, AnswersMemoryWatchOnTheServerAndStopsTheWatchWithTheConnection) {
  RunningServer server;
  {
    ScriptClient client(server.port());
    const auto watch = [&](std::string_view interval) {
      return client.request("secret", std::string(R"({"op":"memory_watch","interval_ms":)") +
                                          std::string(interval) + "}");
    };
    const std::string refused =
        R"({"ok":false,"error":"memory_watch interval must be 0 or 100..60000 ms","retryable":false,"screenshot_unsupported":false})";
    // 99 and 60001 lie just outside the allowed range of 100 to 60000. Neither may reach the host,
    // so the journal below does not show them.
    EXPECT_EQ(watch("99"), refused);
    EXPECT_EQ(watch("60001"), refused);
    // The first sample comes before the reply.
    const auto sample = watch("100");
    ASSERT_TRUE(sample);
    EXPECT_NE(sample->find(R"("memory_sample":{"bytes":1024,"metric":"resident_set"})"),
              std::string::npos)
        << *sample;
    // request() returned the first line it read, which was the sample, so the actual reply is
    // still waiting to be read here.
    EXPECT_EQ(client.read_line(),
              R"({"ok":true,"retryable":false,"screenshot_unsupported":false})");
  }
  ScriptClient next(server.port());  // served once the first connection has ended
  EXPECT_EQ(next.request("secret", kWaitIdle), kWaitIdleReply);
  // "stop" comes before the next client's step: the watch ends with the connection that started
  // it, not when the server shuts down.
  EXPECT_EQ(server.journal(), (std::vector<std::string>{"watch 100", "stop", "step wait_idle"}));
}

TEST(ScriptServer, ListensOnLoopbackOnly) {
  RunningServer server;
  // 127.0.0.2 is another address of this machine: a listener on every address would take the
  // connection, one on 127.0.0.1 refuses it.
  const qor::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(0x7f000002);
  EXPECT_NE(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  // A refusal, unlike a timeout, shows that the address was reached and nothing listens there on
  // this port.
  EXPECT_EQ(errno, ECONNREFUSED);
  ScriptClient client(server.port());
  // Confirms that the server was up, so the refusal above was not caused by a dead one.
  EXPECT_EQ(client.request("secret", kWaitIdle), kWaitIdleReply);
}

TEST(ScriptServer, ItsSocketsAreNotInheritedByProgramsItStarts) {
  RunningServer server;
  ScriptClient client(server.port());
  // The answered request makes sure that the connection has been accepted and its writer exists
  // before the descriptors are counted.
  ASSERT_EQ(client.request("secret", kWaitIdle), kWaitIdleReply);
  // The listener, the accepted connection and the writer's duplicate: every descriptor whose
  // own end is the server's port.
  int server_sockets = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Numbers that are not open or not sockets make getsockname fail and are skipped. The client's
    // socket is skipped too: the server's port is its far end, not its own.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != server.port()) {
      continue;
    }
    ++server_sockets;
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
  }
  // The exact count guards the loop: if it had matched nothing, the check on each descriptor would
  // pass without having tested anything.
  EXPECT_EQ(server_sockets, 3);
}

TEST(ScriptServer, APortThatStaysBusyWarnsOnceThenFailsWithAnError) {
  RunningServer holder;  // keeps the port busy
  const qor_testing::CaptureLog log;
  ServerSettings settings = test_settings("secret");
  settings.port = holder.port();
  // With a pause of 20 ms and a deadline of 300 ms there is room for many attempts, yet the log
  // may hold just one warning and the final error.
  settings.bind_retry_pause = 20ms;
  settings.bind_deadline = 300ms;
  EXPECT_EQ(ScriptListener::open(settings), nullptr);
  const auto lines = log.lines();
  // Asserted because the lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  const std::string port = std::to_string(holder.port());
  EXPECT_EQ(lines[0], "WARN  qor_script: qor-script: 127.0.0.1:" + port +
                          " still busy (Address already in use) — waiting for it");
  EXPECT_EQ(lines[1], "ERROR qor_script: qor-script: bind 127.0.0.1:" + port +
                          " failed after 0.3s: Address already in use — this app has NO "
                          "qorscript engine; anything driving this port is reaching a DIFFERENT "
                          "process");
}

TEST(ScriptServer, APortFreedBeforeTheDeadlineIsTaken) {
  const qor_testing::CaptureLog log;
  // Held by a pointer so that the other thread can destroy it, and with it free the port, while
  // open() is still retrying.
  auto holder = std::make_unique<RunningServer>();
  ServerSettings settings = test_settings("secret");
  settings.port = holder->port();
  settings.bind_retry_pause = 20ms;
  // The port is freed after about 200 ms, so open() must first find it busy, warn, and then
  // succeed on a later attempt.
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    holder.reset();
  });
  const auto listener = ScriptListener::open(settings);
  // Joined before the assertion, which leaves the function on failure: destroying a thread that is
  // still joinable would end the process.
  release.join();
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(listener->port(), settings.port);
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_script"), 1u);
  EXPECT_EQ(log.count(qor::Level::Error, "qor_script"), 0u);
}

TEST(ScriptServer, AConnectionThatCannotBeDuplicatedIsClosedAndTheNextIsServed) {
  RunningServer server;
  // One connection served first, so that the server thread is past its start-up (whose runtime
  // checks may need descriptors too) and blocked in accept again.
  {
    ScriptClient warm(server.port());
    ASSERT_EQ(warm.request("secret", kWaitIdle), kWaitIdleReply);
  }
  // The limit may be lowered only once the server is blocked in accept; otherwise accept itself
  // could run out of descriptors instead of the duplication that this test is about.
  ASSERT_TRUE(a_thread_waits_in_accept());
  // Opened while descriptors are still available, since none can be made later. It serves both as
  // the client socket and as the source for the fillers.
  const qor::UniqueFd starved(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(starved.valid());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // A blocked accept has already reserved the descriptor it will return; every other one below
  // a tight limit is taken, so the writer's duplicate finds no room.
  rlimit tight = saved;
  // The limit bounds descriptor numbers, not how many are open. If this socket is 12, the limit
  // becomes 28 and 27 is the highest number left. Only the soft limit changes, so it can be raised
  // again without privileges.
  tight.rlim_cur = static_cast<rlim_t>(starved.get() + 16);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<qor::UniqueFd> fillers;
  // Each dup takes the lowest free number, so looping until it fails leaves no gap below the
  // limit. The vector owns the copies.
  for (int fd = ::dup(starved.get()); fd >= 0; fd = ::dup(starved.get())) fillers.emplace_back(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // From here until the limit is restored, results are stored and not asserted: a failed assertion
  // would return at once and leave the tight limit in force for the tests that follow.
  const int connected =
      ::connect(starved.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  pollfd waiting{starved.get(), POLLIN, 0};
  const int ready = ::poll(&waiting, 1, 5000);
  char byte = 0;
  // A result of 0 means the peer closed in good order. If nothing arrived within five seconds, -1
  // stands for failure and recv is not called, as it would block.
  const ssize_t received = ready > 0 ? ::recv(starved.get(), &byte, 1, 0) : -1;
  fillers.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(connected, 0);
  EXPECT_EQ(received, 0);  // closed without a word
  // With the limit restored, the server must accept again, which shows that the failed duplication
  // ended one connection and not the accept loop.
  ScriptClient next(server.port());
  EXPECT_EQ(next.request("secret", kWaitIdle), kWaitIdleReply);
}

}  // namespace
}  // namespace qor_script::script_server_tcp_test
