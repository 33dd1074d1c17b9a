/*
 * Checks how the client finds a session bus, authenticates to it and then shares one socket
 * between its callers and a reader thread. The address tests go from decoding single values to
 * choosing an entry and reading the environment; the handshake tests script the bus's side line by
 * line up to the Hello reply. The remaining tests start from an authenticated connection and play
 * the bus by hand on the peer socket, usually on a second thread because calls block. What such a
 * thread writes is read after it was joined, or is guarded by a mutex, a future or an atomic.
 * Several tests depend on the order in which messages enter the stream, so moving a read or a
 * write can change what they prove.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbus/auth_impl.hpp"
#include "fake_bus.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_platform_linux::dbus_session_test {
namespace {

using test_support::eventually;
using test_support::FakeBus;
using namespace std::chrono_literals;

// The user id as the handshake sends it: each decimal digit becomes the two hex digits of its
// ASCII code, so 1000 gives 31303030. The id is taken from the owner of /proc/self, apart from the
// code under test.
std::string own_uid_hex() {
  struct stat info {};
  EXPECT_EQ(::stat("/proc/self", &info), 0);
  std::string hex;
  for (char digit : std::to_string(info.st_uid)) hex += fmt::format("{:02x}", digit);
  return hex;
}

// A fake bus that listens on a file-system path and refuses every client with REJECTED, so a
// test can see which address was tried.
struct PathBus {
  // Binds and listens before the thread starts, so a client can connect as soon as the constructor
  // has returned.
  explicit PathBus(const std::filesystem::path& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays NUL-terminated; a path
    // longer than the field would be cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    thread = std::thread([this] {
      // Accepts a single client. A test can therefore have one attempt answered, and a second one
      // would find nobody to reply.
      int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      // Taken when the destructor shuts the listening socket before a client came.
      if (peer < 0) return;
      FakeBus::read_line(peer);
      FakeBus::write(peer, "REJECTED EXTERNAL\r\n");
      // Waits for the client's answer before closing, so the client is not cut off while it still
      // writes.
      FakeBus::read_line(peer);
      ::close(peer);
    });
  }
  // Shutting the socket down wakes a thread blocked in accept. The descriptor is closed after the
  // join, so the thread cannot touch a number that has been given to another file.
  ~PathBus() {
    ::shutdown(fd, SHUT_RDWR);
    thread.join();
    ::close(fd);
  }
  int fd = -1;
  std::thread thread;
};

TEST(DbusAddress, ValuesAreDecodedAndEscaped) {
  // The key is found behind another one, and %2f turns into a slash.
  EXPECT_EQ(address_value("guid=1,path=/run/a%2fb", "path"), "/run/a/b");
  EXPECT_EQ(address_value("path=%2F", "path"), "/");
  // An escape that is cut short or has no hex digits is kept as it stands instead of failing the
  // whole address.
  EXPECT_EQ(address_value("path=a%2", "path"), "a%2");
  EXPECT_EQ(address_value("path=a%zz%", "path"), "a%zz%");
  // The value starts after the first equals sign and may contain more of them; of two equal keys
  // the first counts.
  EXPECT_EQ(address_value("path=x=y,path=second", "path"), "x=y");
  // A part without an equals sign is passed over.
  EXPECT_EQ(address_value("novalue,abstract=n", "path"), std::nullopt);
  // The key has to match in full, not just at its start.
  EXPECT_EQ(address_value("paths=x", "path"), std::nullopt);

  EXPECT_EQ(escape_address_value("/run/user/1000 x/bus"), "/run/user/1000%20x/bus");
  // These characters pass unchanged; the last one is a single backslash, doubled for C++.
  EXPECT_EQ(escape_address_value("aZ09*-._/\\"), "aZ09*-._/\\");
  // Escaping works on bytes: é is two bytes in UTF-8, so it becomes two escapes, in lower-case
  // hex.
  EXPECT_EQ(escape_address_value("é;"), "%c3%a9%3b");
  EXPECT_EQ(escape_address_value(""), "");
}

TEST(DbusAddress, EntriesAreTriedInOrder) {
  // With no usable entry the error quotes the whole address, so that the user can see what was
  // set.
  auto none = connect_address("tcp:host=x;;launchd:env=y");
  EXPECT_EQ(none.error(),
            DbusError::no_session_bus("no unix transport in tcp:host=x;;launchd:env=y"));
  // Transport names are case-sensitive, and a unix entry with neither path nor abstract offers
  // nothing to connect to.
  EXPECT_EQ(connect_address("UNIX:path=/x;unix:guid=1").error().kind, DbusErrorKind::NoSessionBus);

  FakeBus bus;
  // An empty script is enough, as this test connects without a handshake.
  bus.serve([](int) {});
  // Cuts off the prefix to get the bare socket name, which is then placed into addresses of the
  // test's own making.
  std::string name = bus.address().substr(std::string("unix:abstract=").size());
  // A failing path entry is remembered, then the abstract entry connects; doubled and outer
  // separators are skipped.
  auto fd = connect_address(";unix:path=/nonexistent/qor/bus;;unix:abstract=" + name + ";");
  ASSERT_TRUE(fd.ok()) << fd.error().to_text();
  ::close(fd.value());
  bus.join();

  // Here both keys sit in one entry, parted by a comma. The abstract name would work, so the
  // failure shows that it was not tried.
  auto failed = connect_address("unix:path=/nonexistent/qor/bus,abstract=" + name);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, DbusErrorKind::Io);  // path wins over abstract
}

TEST(DbusAddress, SessionBusFromTheEnvironment) {
  qor_testing::TempDir dir;
  qor_testing::ScopedEnv env;
  // Listens under the name "bus", the one the client looks for below XDG_RUNTIME_DIR.
  PathBus bus(dir.path() / "bus");

  env.unset("DBUS_SESSION_BUS_ADDRESS").unset("XDG_RUNTIME_DIR");
  EXPECT_EQ(
      connect_session_bus().error(),
      DbusError::no_session_bus("neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set"));

  // An address that fails is the answer; the runtime directory is not tried.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qor/bus");
  env.set("XDG_RUNTIME_DIR", dir.path().string());
  // Had the client fallen back to the runtime directory, the error would be the rejection from
  // PathBus, not an I/O error.
  EXPECT_EQ(connect_session_bus().error().kind, DbusErrorKind::Io);

  // An empty address counts as unset: the bus below the runtime directory answers.
  env.set("DBUS_SESSION_BUS_ADDRESS", "");
  // The text of the rejection can come just from PathBus, so it proves which socket was reached.
  EXPECT_EQ(connect_session_bus().error(), DbusError::auth("REJECTED EXTERNAL"));

  // The byte 0xff does not occur in valid UTF-8. The variable at fault is named in the error, and
  // the good runtime directory does not hide it.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=\xff");
  EXPECT_EQ(connect_session_bus().error(),
            DbusError::no_session_bus("DBUS_SESSION_BUS_ADDRESS is not UTF-8"));
  // The empty address sends the lookup on to the second variable, which is then checked in the
  // same way.
  env.set("DBUS_SESSION_BUS_ADDRESS", "").set("XDG_RUNTIME_DIR", "/run/\xff");
  EXPECT_EQ(connect_session_bus().error(),
            DbusError::no_session_bus("XDG_RUNTIME_DIR is not UTF-8"));
}

TEST(DbusAuth, AuthLineCarriesTheUserIdAsHexDigits) {
  // The digits 1, 0, 0, 0 are the ASCII codes 31, 30, 30, 30.
  EXPECT_EQ(detail::auth_line(1000), "AUTH EXTERNAL 31303030\r\n");
  EXPECT_EQ(detail::auth_line(0), "AUTH EXTERNAL 30\r\n");
  // Without a user id the line carries no initial response, and it has no trailing space either.
  EXPECT_EQ(detail::auth_line(std::nullopt), "AUTH EXTERNAL\r\n");
}

// Records what the client sends in order, in one string, and compares it at the end. The bus asks
// for DATA first, which the client answers with an empty DATA line.
TEST(DbusAuth, DataThenOkLeadsToBeginAndHello) {
  FakeBus bus;
  std::string seen;
  bus.serve([&](int fd) {
    // Starts at 1, so a NUL found in it later must have come from the client, which has to send
    // one before its first line.
    char zero = 1;
    (void)::recv(fd, &zero, 1, 0);
    seen.push_back(zero);
    seen += FakeBus::read_line(fd);
    FakeBus::write(fd, "DATA\r\n");
    seen += FakeBus::read_line(fd);
    FakeBus::write(fd, "OK 1234deadbeef\r\n");
    seen += FakeBus::read_line(fd);
    DbusMessage hello = FakeBus::read_message(fd);
    seen += fmt::format("hello serial {}", hello.serial);
    // A signal before the reply is dropped, and so is a reply to another serial.
    DbusMessage early = new_signal_message("/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "NameAcquired", {string_value(":1.99")});
    early.serial = 5;
    FakeBus::write_message(fd, early);
    // Hello has serial 1, so a reply to serial 2 belongs to nobody. It carries another name than
    // the right reply, and a client that took it would show :1.98.
    DbusMessage other = new_method_return(hello, {string_value(":1.98")});
    other.reply_serial = 2;
    FakeBus::write_message(fd, other);
    FakeBus::write_message(fd, new_method_return(hello, {string_value(":1.42")}));
  });
  auto connection = connect_and_authenticate(bus.address());
  // The script writes to the captured string on its own thread; joining comes first so that the
  // string can be read.
  bus.join();
  ASSERT_TRUE(connection.ok()) << connection.error().to_text();
  EXPECT_EQ(connection.value().unique_name(), ":1.42");
  // The length is given because the text starts with a NUL, at which a plain C string would end:
  // one NUL and the 14 characters of "AUTH EXTERNAL " make 15.
  EXPECT_EQ(seen, std::string("\0AUTH EXTERNAL ", 15) + own_uid_hex() +
                      "\r\nDATA\r\nBEGIN\r\nhello serial 1");
}

// Each case sends one broken or refusing answer and checks both the error and what the client said
// back. A readable refusal is answered with CANCEL; an overlong line, bytes that are not text and
// a closed stream are answered with nothing.
TEST(DbusAuth, RefusedOrBrokenHandshakes) {
  struct Case {
    std::string name;
    std::function<void(int)> bus_side;
    DbusError expected;
    std::string client_reply;  // what the client answers after the bus's line
  };
  // "REJECTED " has 9 characters, so the line has 1023 without its line end, the longest that is
  // still read. The case after it has 1024 and is overlong.
  std::string long_ok_line = "REJECTED " + std::string(1023 - 9, 'x');
  const std::vector<Case> cases = {
      {"rejected", [](int fd) { FakeBus::write(fd, "REJECTED EXTERNAL DBUS_COOKIE_SHA1\r\n"); },
       DbusError::auth("REJECTED EXTERNAL DBUS_COOKIE_SHA1"), "CANCEL\r\n"},
      {"second data", [](int fd) { FakeBus::write(fd, "DATA\r\nDATA x\r\n"); },
       DbusError::auth("DATA x"), "DATA\r\nCANCEL\r\n"},
      {"lower case", [](int fd) { FakeBus::write(fd, "ok\r\n"); }, DbusError::auth("ok"),
       "CANCEL\r\n"},
      {"OKAY is not OK", [](int fd) { FakeBus::write(fd, "OKAY\r\n"); }, DbusError::auth("OKAY"),
       "CANCEL\r\n"},
      {"1023 characters", [&](int fd) { FakeBus::write(fd, long_ok_line + "\r\n"); },
       DbusError::auth(long_ok_line), "CANCEL\r\n"},
      {"1024 characters", [](int fd) { FakeBus::write(fd, std::string(1024, 'x') + "\r\n"); },
       DbusError::auth("overlong reply line"), ""},
      {"not text", [](int fd) { FakeBus::write(fd, "OK \xff\r\n"); },
       DbusError::auth("reply is not text"), ""},
      {"closed", [](int fd) { ::shutdown(fd, SHUT_WR); }, DbusError::closed(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBus bus;
    std::string answer;
    // The script captures the case and the answer by reference; that holds because the bus is
    // joined before the loop goes on.
    bus.serve([&](int fd) {
      char zero = 0;
      (void)::recv(fd, &zero, 1, 0);
      // Takes the AUTH line off the stream, so that the answer collected below starts with the
      // client's reaction to the case.
      FakeBus::read_line(fd);
      c.bus_side(fd);
      ::shutdown(fd, SHUT_WR);
      // Reads until the client closes its end, so the whole answer is collected, including bytes
      // that should not be there.
      char byte = 0;
      while (::recv(fd, &byte, 1, 0) == 1) answer.push_back(byte);
    });
    auto connection = connect_and_authenticate(bus.address());
    bus.join();
    ASSERT_FALSE(connection.ok());
    EXPECT_EQ(connection.error(), c.expected);
    EXPECT_EQ(answer, c.client_reply);
  }
}

TEST(DbusAuth, HelloRefusedOrNameless) {
  // Takes the handshake up to Hello, lets the given function make the reply and returns the
  // resulting error. A success would come back as a default error.
  auto run = [](std::function<DbusMessage(const DbusMessage&)> reply) {
    FakeBus bus;
    bus.serve([&](int fd) {
      FakeBus::read_line(fd);
      FakeBus::write(fd, "OK 00\r\n");
      FakeBus::read_line(fd);
      DbusMessage hello = FakeBus::read_message(fd);
      FakeBus::write_message(fd, reply(hello));
    });
    auto connection = connect_and_authenticate(bus.address());
    bus.join();
    return connection.ok() ? DbusError{} : connection.error();
  };
  // The error name alone is expected, without the message "go away" that came with it.
  DbusError refused = run([](const DbusMessage& hello) {
    return new_error_reply(hello, "org.freedesktop.DBus.Error.AccessDenied", "go away");
  });
  EXPECT_EQ(refused.to_text(), "org.freedesktop.DBus.Error.AccessDenied");
  // A proper method return, but with a number where the unique name should be.
  DbusError nameless = run([](const DbusMessage& hello) {
    return new_method_return(hello, {DbusValue(std::uint32_t{1})});
  });
  EXPECT_EQ(nameless, DbusError::protocol("Hello returned no name"));
}

// ---- The connection over a scripted bus ----------------------------------------------------

TEST(DbusConnectionFake, TimedOutCallDropsTheLateReply) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  auto started = std::chrono::steady_clock::now();
  // Nobody reads or answers on the bus's side, so this blocks until the default deadline of about
  // two seconds.
  auto result = connection.call_method("org.x", "/p", "org.x", "Slow", {});
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().to_text(), "D-Bus call timed out");
  EXPECT_GE(waited, 2000ms);
  EXPECT_LT(waited, 4000ms);

  // The request has been sitting in the socket since the call was made, so it can still be read
  // after the timeout.
  DbusMessage slow = FakeBus::read_message(bus.peer());
  EXPECT_EQ(slow.serial, 2u);  // the counter starts at 2; Hello had 1
  // Answers serial 2, for which nobody waits any more. It enters the stream ahead of the next
  // reply and must be skipped there.
  FakeBus::write_message(bus.peer(), new_method_return(slow, {string_value("late")}));

  std::thread answer([&] {
    DbusMessage next = FakeBus::read_message(bus.peer());
    FakeBus::write_message(bus.peer(), new_method_return(next, {string_value("on time")}));
  });
  auto second = connection.call_method("org.x", "/p", "org.x", "Fast", {});
  answer.join();
  ASSERT_TRUE(second.ok());
  // Had the late reply been taken for the answer to this call, the value would be "late".
  EXPECT_EQ(second.value(), std::vector<DbusValue>{string_value("on time")});
  EXPECT_FALSE(connection.is_closed());
}

TEST(DbusConnectionFake, ErrorRepliesBecomeRemoteErrors) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // Answers three requests in a fixed order, so the three calls below must stay in the same order.
  std::thread answer([&] {
    DbusMessage first = FakeBus::read_message(bus.peer());
    DbusMessage error = new_error_reply(first, "org.x.Error.Nope", "");
    // Replaces the body with a variant around the text, which the client has to open to find the
    // message.
    error.body = {variant_value(string_value("inside a variant"))};
    FakeBus::write_message(bus.peer(), error);
    DbusMessage second = FakeBus::read_message(bus.peer());
    // With no body at all, the error name is the whole text.
    error = new_error_reply(second, "org.x.Error.Bare", "");
    error.body.clear();
    FakeBus::write_message(bus.peer(), error);
    DbusMessage third = FakeBus::read_message(bus.peer());
    // RequestName is answered by a numeric code on a real bus; a string in its place must become a
    // protocol error, not a made-up code.
    FakeBus::write_message(bus.peer(), new_method_return(third, {string_value("name")}));
  });
  EXPECT_EQ(connection.call_method("org.x", "/p", "org.x", "A", {}).error().to_text(),
            "org.x.Error.Nope: inside a variant");
  EXPECT_EQ(connection.call_method("org.x", "/p", "org.x", "B", {}).error().to_text(),
            "org.x.Error.Bare");
  EXPECT_EQ(connection.request_name("org.x", 0).error(),
            DbusError::protocol("RequestName returned no code"));
  answer.join();
}

TEST(DbusConnectionFake, BusClosingWakesEveryCaller) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  auto call = [&] { return connection.call_method("org.x", "/p", "org.x", "Wait", {}); };
  auto first = std::async(std::launch::async, call);
  auto second = std::async(std::launch::async, call);
  // Two reads, one for each call: both callers are waiting before the stream is closed.
  FakeBus::read_message(bus.peer());
  FakeBus::read_message(bus.peer());
  auto started = std::chrono::steady_clock::now();
  bus.close_peer();
  EXPECT_EQ(first.get().error().to_text(), "D-Bus connection closed");
  EXPECT_EQ(second.get().error().to_text(), "D-Bus connection closed");
  // Below the call deadline of two seconds, so it was the closing that woke the callers, not their
  // timeouts.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_TRUE(connection.is_closed());
  EXPECT_EQ(connection.send_message(new_signal_message("/p", "org.x", "S", {})).error(),
            DbusError::closed());
  EXPECT_EQ(connection.call_method("org.x", "/p", "org.x", "After", {}).error(),
            DbusError::closed());
  // The question itself fails on a closed connection, and the failure is reported as "no owner".
  EXPECT_FALSE(connection.name_has_owner("org.x"));
}

// No call is waiting here, so the frame must be noticed without a caller reading the stream.
TEST(DbusConnectionFake, OverlongFrameClosesTheConnection) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  std::uint8_t head[16] = {'l', 4, 0, 1};
  // Together with the 16 header bytes this is one byte over the limit.
  std::uint32_t body = kMaxMessageBytes - 16 + 1;
  std::memcpy(head + 4, &body, 4);
  FakeBus::write(bus.peer(), {reinterpret_cast<const char*>(head), sizeof head});
  EXPECT_TRUE(eventually([&] { return connection.is_closed(); }));
}

TEST(DbusConnectionFake, DroppingTheLastHandleShutsTheSocket) {
  FakeBus bus;
  std::optional<DbusConnection> connection = bus.connect();
  // The reader thread carries the name the kernel can hold: 15 bytes.
  auto reader_named = [] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "qor-platform-li") return true;
    }
    return false;
  };
  // The reader must be running before the handles are dropped, or the test would not cover
  // stopping it.
  EXPECT_TRUE(eventually(reader_named));
  // A copy is a second handle to the same connection, so the first reset alone must not be taken
  // as the last.
  std::optional<DbusConnection> copy = connection;
  connection.reset();
  copy.reset();
  char byte = 0;
  EXPECT_EQ(::recv(bus.peer(), &byte, 1, 0), 0);  // end of stream: the socket was shut down
}

// A handler that throws costs its own message and nothing else: the caller gets an error reply,
// other handlers still run and the connection stays open.
TEST(DbusConnectionFake, HandlerFailuresAreContained) {
  qor_testing::CaptureLog log;
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // Atomic because the handlers count on the reader thread while the test reads here.
  std::atomic<int> quiet_calls{0};
  std::atomic<int> signals_seen{0};
  ASSERT_TRUE(connection
                  .export_object("/boom", qor::share_fn<ObjectReply(const IncomingCall&)>(
                                              [](const IncomingCall&) -> ObjectReply {
                                                throw std::runtime_error("kaboom");
                                              }))
                  .ok());
  ASSERT_TRUE(connection
                  .export_object("/quiet", qor::share_fn<ObjectReply(const IncomingCall&)>(
                                               [&](const IncomingCall&) -> ObjectReply {
                                                 ++quiet_calls;
                                                 return std::vector<DbusValue>{};
                                               }))
                  .ok());
  // Registered ahead of the counting handler, to show that an exception in one does not keep a
  // signal from the next.
  connection.add_match_handler(MatchRule{},
                               qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                   [](const DbusConnection&, const DbusMessage&) {
                                     throw std::runtime_error("signal kaboom");
                                   }));
  connection.add_match_handler(
      MatchRule{}, qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                       [&](const DbusConnection&, const DbusMessage&) { ++signals_seen; }));

  int fd = bus.peer();
  DbusMessage call = new_method_call(":1.7", "/boom", "org.x", "Go", {});
  call.serial = 10;
  call.sender = ":1.3";
  FakeBus::write_message(fd, call);
  DbusMessage failed = FakeBus::read_message(fd);
  EXPECT_EQ(failed.message_type, MessageType::Error);
  EXPECT_EQ(failed.error_name, "org.freedesktop.DBus.Error.Failed");
  EXPECT_EQ(failed.reply_serial, 10u);
  // The reply goes back to the sender named in the call.
  EXPECT_EQ(failed.destination, ":1.3");

  DbusMessage signal = new_signal_message("/s", "org.x", "Tick", {});
  signal.serial = 11;
  FakeBus::write_message(fd, signal);

  // A call that wants no reply is handled and answered with nothing: the next bytes on the
  // socket are the answer to the Ping after it.
  DbusMessage silent = new_method_call(":1.7", "/quiet", "org.x", "Go", {});
  silent.serial = 12;
  silent.flags = kNoReplyExpected;
  FakeBus::write_message(fd, silent);
  // Nothing is exported at this path: the connection answers Ping of the Peer interface by itself.
  DbusMessage ping = new_method_call(":1.7", "/anywhere", "org.freedesktop.DBus.Peer", "Ping", {});
  ping.serial = 13;
  FakeBus::write_message(fd, ping);
  // Also serves as a barrier. The signal and the silent call entered the stream before the Ping,
  // so once its answer is here the counters can be checked without waiting.
  DbusMessage pong = FakeBus::read_message(fd);
  EXPECT_EQ(pong.message_type, MessageType::MethodReturn);
  EXPECT_EQ(pong.reply_serial, 13u);
  EXPECT_TRUE(pong.body.empty());
  EXPECT_EQ(quiet_calls.load(), 1);
  EXPECT_EQ(signals_seen.load(), 1);
  // One error for the object handler and one for the signal handler.
  EXPECT_EQ(log.count(qor::Level::Error, "qor_platform_linux"), 2u);
  EXPECT_TRUE(log.contains("the D-Bus object handler of /boom panicked and was contained: kaboom"));
  EXPECT_TRUE(log.contains("a D-Bus signal handler panicked and was contained: signal kaboom"));
  EXPECT_FALSE(connection.is_closed());
}

// A caller waiting for its reply reads the socket itself, but a signal or a call that arrives
// first is still handled on the reader thread: never on the caller's thread, and while the
// caller keeps waiting (the bus answers the caller only after our object has answered it).
TEST(DbusConnectionFake, MessagesBeforeAReplyAreHandledOnTheReaderThread) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  std::mutex mutex;
  std::vector<std::thread::id> handler_threads;
  // Runs inside the handlers and stores the thread they were called on; the mutex guards the list
  // against the test's own reading.
  auto note_thread = [&] {
    std::lock_guard lock(mutex);
    handler_threads.push_back(std::this_thread::get_id());
  };
  ASSERT_TRUE(connection
                  .export_object("/obj", qor::share_fn<ObjectReply(const IncomingCall&)>(
                                             [&](const IncomingCall&) -> ObjectReply {
                                               note_thread();
                                               return std::vector<DbusValue>{string_value("pong")};
                                             }))
                  .ok());
  connection.add_match_handler(
      MatchRule{}, qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                       [&](const DbusConnection&, const DbusMessage&) { note_thread(); }));

  std::thread script([&] {
    const int fd = bus.peer();
    DbusMessage asked = FakeBus::read_message(fd);
    DbusMessage signal = new_signal_message("/s", "org.x", "Tick", {});
    signal.serial = 20;
    FakeBus::write_message(fd, signal);
    DbusMessage call = new_method_call(":1.7", "/obj", "org.x", "Ping", {});
    call.serial = 21;
    call.sender = ":1.3";
    FakeBus::write_message(fd, call);
    // The waiting caller gets its answer after this read. If incoming calls were held back until
    // the caller had finished, both sides would wait and the call would time out.
    DbusMessage answered = FakeBus::read_message(fd);
    EXPECT_EQ(answered.reply_serial, 21u);
    EXPECT_EQ(answered.body, std::vector<DbusValue>{string_value("pong")});
    FakeBus::write_message(fd, new_method_return(asked, {string_value("done")}));
  });
  auto result = connection.call_method("org.x", "/p", "org.x", "Wait", {});
  script.join();
  ASSERT_TRUE(result.ok()) << result.error().to_text();
  EXPECT_EQ(result.value(), std::vector<DbusValue>{string_value("done")});
  std::lock_guard lock(mutex);
  // One entry from the signal and one from the method call; without this check an empty list would
  // pass the loop below.
  ASSERT_EQ(handler_threads.size(), 2u);
  // The call was made on the test's thread, so this is the thread the handlers must not have used.
  for (std::thread::id id : handler_threads) EXPECT_NE(id, std::this_thread::get_id());
}

// Whichever caller reads the socket hands every reply to the caller it belongs to.
TEST(DbusConnectionFake, RepliesReachTheirCallersInWhateverOrderTheyCome) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  std::thread script([&] {
    const int fd = bus.peer();
    DbusMessage first = FakeBus::read_message(fd);
    // Either caller may be first, as they start at the same time.
    DbusMessage second = FakeBus::read_message(fd);
    // Replies in reverse order, and each gives back the argument of its own request. So each
    // caller can tell its reply, whichever request came first.
    FakeBus::write_message(fd, new_method_return(second, {second.body.at(0)}));
    FakeBus::write_message(fd, new_method_return(first, {first.body.at(0)}));
  });
  auto call = [&](std::string_view text) {
    std::vector<DbusValue> args{string_value(text)};
    return connection.call_method("org.x", "/p", "org.x", "Echo", args);
  };
  auto a = std::async(std::launch::async, call, "a");
  auto b = std::async(std::launch::async, call, "b");
  auto a_reply = a.get();
  auto b_reply = b.get();
  script.join();
  ASSERT_TRUE(a_reply.ok() && b_reply.ok());
  EXPECT_EQ(a_reply.value(), std::vector<DbusValue>{string_value("a")});
  EXPECT_EQ(b_reply.value(), std::vector<DbusValue>{string_value("b")});
}

// A caller that read its own reply gives the socket back to the reader thread: what came with
// the reply, and what comes once the call has returned, reaches the handlers without another call.
TEST(DbusConnectionFake, MessagesAfterACallersOwnReadReachTheHandlers) {
  const struct Case {
    const char* what;
    bool with_the_reply;  // in the same write as the reply, else after the call returned
  } cases[] = {{"in the reply's write", true}, {"after the call returned", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBus bus;
    DbusConnection connection = bus.connect();
    std::atomic<int> ticks{0};
    connection.add_match_handler(MatchRule{},
                                 qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                     [&](const DbusConnection&, const DbusMessage&) { ++ticks; }));
    DbusMessage signal = new_signal_message("/s", "org.x", "Tick", {});
    signal.serial = 30;
    // Turns a message into its wire bytes, so that two messages can be joined into a single write
    // and are likely to be read together.
    const auto bytes_of = [](const DbusMessage& message) {
      auto bytes = build_message(message);
      return std::string(bytes.value().begin(), bytes.value().end());
    };
    std::thread script([&] {
      DbusMessage asked = FakeBus::read_message(bus.peer());
      DbusMessage reply = new_method_return(asked, {string_value("done")});
      reply.serial = 31;
      // With the signal in the same write, the caller may read past its own reply, and what it
      // read too much of must be passed on.
      FakeBus::write(bus.peer(), bytes_of(reply) + (c.with_the_reply ? bytes_of(signal) : ""));
    });
    auto result = connection.call_method("org.x", "/p", "org.x", "Wait", {});
    script.join();
    ASSERT_TRUE(result.ok()) << result.error().to_text();
    if (!c.with_the_reply) {
      std::this_thread::sleep_for(20ms);  // the caller has long let the socket go
      FakeBus::write_message(bus.peer(), signal);
    }
    // Equal to one, not at least one: the signal must be neither lost nor handled twice.
    EXPECT_TRUE(eventually([&] { return ticks.load() == 1; }));
    // And the next call still finds its reply.
    std::thread again([&] {
      DbusMessage asked = FakeBus::read_message(bus.peer());
      FakeBus::write_message(bus.peer(), new_method_return(asked, {string_value("again")}));
    });
    auto second = connection.call_method("org.x", "/p", "org.x", "Again", {});
    again.join();
    ASSERT_TRUE(second.ok()) << second.error().to_text();
    EXPECT_EQ(second.value(), std::vector<DbusValue>{string_value("again")});
  }
}

// Two callers at once: the one reading the stream returns with its own reply, and the other
// reply, which the bus sends only after that, still reaches its caller instead of waiting
// unread for the call's deadline.
TEST(DbusConnectionFake, ReplyAfterTheReadingCallerLetGoReachesTheOtherCaller) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // The two promises fix the order: the second call starts after the first request has arrived,
  // and the second reply is sent after the first call has returned.
  std::promise<void> first_sent;
  std::promise<void> first_returned;
  std::thread script([&] {
    const int fd = bus.peer();
    DbusMessage first = FakeBus::read_message(fd);
    first_sent.set_value();
    // Read before the first reply goes out, so both calls are open when the first caller lets the
    // stream go.
    DbusMessage second = FakeBus::read_message(fd);
    FakeBus::write_message(fd, new_method_return(first, {string_value("first")}));
    first_returned.get_future().wait();
    std::this_thread::sleep_for(20ms);  // the first caller has long let the stream go
    FakeBus::write_message(fd, new_method_return(second, {string_value("second")}));
  });
  auto call = [&](std::string_view member) {
    // A long deadline of its own, so that slow threads do not fail the test. A reply left unread
    // would still show, as a timeout after 5 s.
    return connection.call_blocking("org.x", "/p", "org.x", member, {}, 5s);
  };
  auto first = std::async(std::launch::async, call, "First");
  first_sent.get_future().wait();
  std::this_thread::sleep_for(10ms);  // the first caller now waits on the stream it holds
  auto second = std::async(std::launch::async, call, "Second");
  auto first_reply = first.get();
  // Lets the script send the second reply; it comes after get() because the first caller must be
  // gone by then.
  first_returned.set_value();
  auto second_reply = second.get();
  script.join();
  ASSERT_TRUE(first_reply.ok()) << first_reply.error().to_text();
  EXPECT_EQ(first_reply.value(), std::vector<DbusValue>{string_value("first")});
  ASSERT_TRUE(second_reply.ok()) << second_reply.error().to_text();
  EXPECT_EQ(second_reply.value(), std::vector<DbusValue>{string_value("second")});
}

// Signals just before and just after every reply, each in a write of its own, race the callers'
// taking and letting go of the stream from both sides, with one caller and with two at once.
// After every round each signal must have reached its handler on the reader thread: one left
// unread in the socket would wait there for good, as the reader thread has no timer to find it.
TEST(DbusConnectionFake, SignalsAroundEveryReplyAreAllHandled) {
  constexpr int kRounds = 100;
  const struct Case {
    const char* what;
    int callers;
  } cases[] = {{"one caller", 1}, {"two callers at once", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBus bus;
    DbusConnection connection = bus.connect();
    std::atomic<int> ticks{0};
    std::atomic<bool> on_a_caller{false};
    std::mutex mutex;
    // Grows by one entry per call and is not cleared. The reader lives as long as the connection,
    // so its id cannot be that of a finished caller thread used again.
    std::vector<std::thread::id> callers;
    connection.add_match_handler(
        MatchRule{}, qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                         [&](const DbusConnection&, const DbusMessage&) {
                           std::lock_guard lock(mutex);
                           for (std::thread::id id : callers) {
                             if (id == std::this_thread::get_id()) on_a_caller = true;
                           }
                           ++ticks;
                         }));
    std::thread script([&] {
      const int fd = bus.peer();
      // Signals and replies draw from one counter, so each message from the bus has a serial of
      // its own.
      std::uint32_t serial = 100;
      auto tick = [&] {
        DbusMessage signal = new_signal_message("/s", "org.x", "Tick", {});
        signal.serial = serial++;
        return signal;
      };
      try {
        // One pass for each call, 100 with one caller and 200 with two; the script ends by itself
        // when all were answered.
        for (int i = 0; i < kRounds * c.callers; ++i) {
          DbusMessage asked = FakeBus::read_message(fd);
          FakeBus::write_message(fd, tick());
          DbusMessage reply = new_method_return(asked, {asked.body.at(0)});
          reply.serial = serial++;
          FakeBus::write_message(fd, reply);
          FakeBus::write_message(fd, tick());
        }
      } catch (const std::runtime_error&) {
        // The test gave up and ended the stream.
      }
    });
    auto call = [&](std::string text) {
      {
        // The id is stored before the call is made, so a signal handled during the call can
        // already be compared with it.
        std::lock_guard lock(mutex);
        callers.push_back(std::this_thread::get_id());
      }
      std::vector<DbusValue> args{string_value(text)};
      auto reply = connection.call_blocking("org.x", "/p", "org.x", "Echo", args, 5s);
      // The echoed text must be the caller's own, which also catches two callers getting each
      // other's replies.
      return reply.ok() && reply.value() == args;
    };
    for (int round = 0; round < kRounds; ++round) {
      std::vector<std::future<bool>> calls;
      for (int who = 0; who < c.callers; ++who) {
        // Round and caller number make the text unique, for example "3.1" for the second caller in
        // the fourth round.
        calls.push_back(std::async(std::launch::async, call, fmt::format("{}.{}", round, who)));
      }
      bool answered = true;
      // get() stands first so that it runs even after a failure; with the operands swapped, the
      // remaining futures would be skipped.
      for (auto& each : calls) answered = each.get() && answered;
      // Two signals for each call so far: with two callers that is 4 after the first round and 400
      // after the last.
      const int expected = 2 * c.callers * (round + 1);
      bool handled = answered && eventually([&] { return ticks.load() == expected; });
      EXPECT_TRUE(answered) << "round " << round;
      EXPECT_TRUE(handled) << "round " << round << ": " << ticks.load() << " of " << expected
                           << " signals";
      // Going on would repeat the failure in each round. Shutting the socket ends the script's
      // blocked read with an exception, without which the join below would hang.
      if (!handled) {
        ::shutdown(bus.peer(), SHUT_RDWR);
        break;
      }
    }
    script.join();
    EXPECT_FALSE(on_a_caller.load());
  }
}

// D-Bus lets a call leave out its interface. Such a call goes to the object at its path, while
// Introspect is still answered for paths that are merely parents.
TEST(DbusConnectionFake, CallsWithoutInterfaceGoToTheObjects) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  auto unknown = qor::share_fn<ObjectReply(const IncomingCall&)>(
      [](const IncomingCall& call) -> ObjectReply { return unknown_method_error(call); });
  ASSERT_TRUE(connection.export_object("/a/b", unknown).ok());
  // Sends one call and waits for its answer before the next, so the same serial can be used each
  // time.
  auto ask = [&](std::string_view path, std::string_view member) {
    DbusMessage call = new_method_call(":1.7", path, "org.x", member, {});
    call.interface.reset();
    call.serial = 20;
    FakeBus::write_message(bus.peer(), call);
    return FakeBus::read_message(bus.peer());
  };
  // Without its interface this is not the Ping of Peer that works on every path, so the missing
  // object is reported.
  DbusMessage ping = ask("/nothing", "Ping");
  EXPECT_EQ(ping.error_name, "org.freedesktop.DBus.Error.UnknownObject");
  EXPECT_EQ(ping.body, std::vector<DbusValue>{string_value("no object at /nothing")});
  DbusMessage other = ask("/a/b", "Frob");
  // The star stands for the interface that the call did not name.
  EXPECT_EQ(other.body, std::vector<DbusValue>{string_value("no method *.Frob on /a/b")});
  // Nothing is exported at the root, yet it can be introspected because /a/b lies below it.
  DbusMessage root = ask("/", "Introspect");
  ASSERT_EQ(root.body.size(), 1u);
  // Just the next step of the path is listed: "a", although /a itself has no object.
  EXPECT_TRUE(value_as_str(root.body[0])->ends_with(" <node name=\"a\"/>\n</node>\n"));
  DbusMessage leaf = ask("/a/b", "Introspect");
  EXPECT_EQ(leaf.message_type, MessageType::MethodReturn);
  // Child nodes follow from the exported paths: a leaf has none, and /a has "b".
  EXPECT_EQ(connection.child_nodes("/a/b"), std::vector<std::string>{});
  EXPECT_EQ(connection.child_nodes("/a"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace qor_platform_linux::dbus_session_test
