// The client against a bus that misbehaves: stops reading, trickles, floods, or lies about
// lengths. Every call ends within its deadline, memory stays bounded, and errors say why.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <new>
#include <string>
#include <thread>

#include "fake_bus.hpp"
#include "qor_testing/capture_log.hpp"

namespace qor_platform_linux::dbus_reliability_test {
namespace {

using test_support::eventually;
using test_support::FakeBus;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The thread sanitizer's shadow memory makes resident sizes meaningless.
#if defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kResidentSizeMeaningful = false;
#else
constexpr bool kResidentSizeMeaningful = true;
#endif
#else
constexpr bool kResidentSizeMeaningful = true;
#endif

// Resident memory of this process in bytes.
std::size_t resident_bytes() {
  // The first two fields of statm are the total and the resident size, both counted in pages,
  // hence the multiplication by the page size. If the file cannot be read, the result is 0.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Counts by thread name over the whole process, so a reader still winding down from an earlier
// connection is counted too; callers therefore poll for the number they expect. The kernel keeps
// 15 bytes of a thread name, which is why the name compared here is cut short.
std::size_t reader_threads() {
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == "qor-platform-li";
  }
  return count;
}

ObjectHandler object(std::function<ObjectReply(const IncomingCall&)> body) {
  return qor::share_fn<ObjectReply(const IncomingCall&)>(std::move(body));
}

// Runs the body on the calling thread and drops its result, so a body hands its outcome over
// through what it captures.
template <class F>
Clock::duration timed(F&& body) {
  auto started = Clock::now();
  body();
  return Clock::now() - started;
}

// Fills the path to the bus until a send fails, then checks that a blocked call neither outlives
// its deadline nor holds up incoming signals.
TEST(DbusReliability, BusThatStopsReadingTimesOutSendsAndCalls) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // The bus never reads again: the socket fills, then the bounded queue behind it.
  std::vector<DbusValue> args{byte_array_value(std::vector<std::uint8_t>(1 << 20, 7))};
  // Counts the signals that were taken. The limit of 64 ends the loop even if the queue were to
  // grow without bound, and the check on the count below then fails.
  int accepted = 0;
  DbusResult<qor::Unit> emitted = qor::Unit{};
  Clock::duration last{};
  while (accepted < 64) {
    // Overwritten in each round, so after the loop it holds the duration of the send that failed,
    // not of the quick ones before it.
    last = timed([&] { emitted = connection.emit_signal("/s", "org.x", "Big", args); });
    if (!emitted.ok()) break;
    ++accepted;
  }
  ASSERT_FALSE(emitted.ok());
  EXPECT_EQ(emitted.error(), DbusError::timed_out());
  EXPECT_LT(accepted, 16);  // the socket's buffer and 8 MiB of queue, not everything
  // The send must really have waited about two seconds for room: 100 ms of slack below allows for
  // timer rounding, a second above for a busy machine.
  EXPECT_GE(last, 1900ms);
  EXPECT_LT(last, 3000ms);

  // A call as big waits for room until its deadline; a signal that comes meanwhile is handled
  // while it waits, not once it gave up.
  std::atomic<int> ticks{0};
  connection.add_match_handler(MatchRule{},
                               qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                   [&](const DbusConnection&, const DbusMessage&) { ++ticks; }));
  DbusResult<std::vector<DbusValue>> called = std::vector<DbusValue>{};
  // The call blocks, so it runs on a second thread. It writes its result by reference, and the
  // test may read that only after get() on the future.
  auto waiting = std::async(std::launch::async, [&] {
    return timed([&] { called = connection.call_method("org.x", "/p", "org.x", "M", args); });
  });
  std::this_thread::sleep_for(100ms);  // the call now waits for room
  DbusMessage tick = new_signal_message("/s", "org.x", "Tick", {});
  // Messages written straight to the peer socket bypass the client's own counter, and D-Bus
  // forbids serial 0, so the test picks one.
  tick.serial = 40;
  ASSERT_TRUE(FakeBus::write_message(bus.peer(), tick));
  // The limit is what proves the point: 100 ms of sleep plus at most 1000 ms here is still well
  // short of the 1900 ms the call must last.
  EXPECT_TRUE(eventually([&] { return ticks.load() == 1; }, 1000ms));
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "the call ended first";
  auto waited = waiting.get();
  EXPECT_EQ(called.error(), DbusError::timed_out());
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 3000ms);
  // Running out of time is the fate of one send or call; the connection itself stays open.
  EXPECT_FALSE(connection.is_closed());
}

// Replies have nobody waiting for room on their behalf, so here a full queue ends the connection
// instead of a single call.
TEST(DbusReliability, PeerThatFloodsCallsAndNeverReadsIsClosed) {
  qor_testing::CaptureLog log;
  FakeBus bus;
  DbusConnection connection = bus.connect();
  ASSERT_TRUE(connection
                  .export_object("/big", object([](const IncomingCall&) {
                                   return ObjectReply(std::vector<DbusValue>{
                                       byte_array_value(std::vector<std::uint8_t>(1 << 20, 1))});
                                 }))
                  .ok());
  // Serials 10 to 39 make thirty calls, each asking for a reply of 1 MiB, far more than the queue
  // and the socket hold together. A failed write means that the client has already closed, which
  // is the aim.
  for (std::uint32_t serial = 10; serial < 40; ++serial) {
    DbusMessage call = new_method_call(":1.7", "/big", "org.x", "Get", {});
    call.serial = serial;
    call.sender = ":1.3";
    if (!FakeBus::write_message(bus.peer(), call)) break;
  }
  // Thirty replies of a megabyte each take a while under the thread sanitizer.
  ASSERT_TRUE(eventually([&] { return connection.is_closed(); }, 20s));
  // A call made after the closing reports the reason that was kept, not a bare "closed". The end
  // of the text varies, so just its beginning is compared.
  std::string error = connection.call_method("org.x", "/p", "org.x", "M", {}).error().to_text();
  EXPECT_TRUE(error.starts_with("D-Bus connection closed: the bus stopped reading: ")) << error;
  // Many replies may find the queue full, but the closing is logged once.
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_platform_linux"), 1u);
  EXPECT_TRUE(log.contains("closing the D-Bus connection: the bus stopped reading"));
}

TEST(DbusReliability, HandshakeHasOneOverallDeadline) {
  // One bus trickles its OK line a byte at a time; the other never answers Hello and floods
  // signals instead. Each byte or signal arrives well within any single read's patience.
  auto trickle = [](int fd) {
    FakeBus::read_line(fd);
    // Nine bytes at 1.5 s apart: the last would leave after 12 s, past the upper bound of 11.5 s
    // below. A deadline that restarted with each byte would let this handshake go on and fail the
    // test.
    for (char byte : std::string_view("OK 0123\r\n")) {
      if (!FakeBus::write(fd, std::string_view(&byte, 1))) return;
      std::this_thread::sleep_for(1500ms);
    }
  };
  auto flood = [](int fd) {
    FakeBus::read_line(fd);
    FakeBus::write(fd, "OK 0123\r\n");
    FakeBus::read_line(fd);
    // Takes the Hello call off the stream and leaves it unanswered.
    FakeBus::read_message(fd);
    DbusMessage signal = new_signal_message("/s", "org.x", "Noise", {});
    // Almost 2000 signals at 10 ms apart last about 20 s, twice the deadline. The write fails once
    // the client has given up, and the script ends there.
    for (std::uint32_t serial = 2; serial < 2000; ++serial) {
      signal.serial = serial;
      if (!FakeBus::write_message(fd, signal)) return;
      std::this_thread::sleep_for(10ms);
    }
  };
  // Runs one handshake against its own bus and returns the error with the time taken. An
  // unexpected success yields a default error, which the checks on kind and text are there to
  // catch.
  auto attempt = [](std::function<void(int)> script) {
    FakeBus bus;
    bus.serve(std::move(script));
    auto started = Clock::now();
    auto connection = connect_and_authenticate(bus.address());
    auto waited = Clock::now() - started;
    return std::pair(connection.ok() ? DbusError{} : connection.error(), waited);
  };
  // Both attempts spend the full deadline, so they run side by side and the test takes about ten
  // seconds instead of twenty.
  auto trickled = std::async(std::launch::async, attempt, trickle);
  auto flooded = std::async(std::launch::async, attempt, flood);
  for (auto [error, waited] : {trickled.get(), flooded.get()}) {
    EXPECT_EQ(error.kind, DbusErrorKind::TimedOut);
    EXPECT_EQ(error.to_text(), "D-Bus handshake timed out");
    EXPECT_GE(waited, 9900ms);
    EXPECT_LT(waited, 11500ms);
  }
}

TEST(DbusReliability, RefusedFrameSaysWhy) {
  qor_testing::CaptureLog log;
  FakeBus bus;
  DbusConnection connection = bus.connect();
  auto pending = std::async(std::launch::async, [&] {
    return connection.call_method("org.x", "/p", "org.x", "Wait", {});
  });
  // Returns once the call has reached the bus, so a caller is surely waiting when the bad frame
  // arrives.
  FakeBus::read_message(bus.peer());
  // The fixed start of a D-Bus message: little-endian, type 2 for a method return, no flags,
  // protocol version 1. The remaining bytes stay zero until the body length is filled in.
  std::uint8_t head[16] = {'l', 2, 0, 1};
  // With the 16 header bytes the whole message comes to kMaxMessageBytes + 1, the smallest size
  // that has to be refused. No body follows, so the refusal must rest on the announced length.
  std::uint32_t body = kMaxMessageBytes - 16 + 1;
  std::memcpy(head + 4, &body, 4);
  FakeBus::write(bus.peer(), {reinterpret_cast<const char*>(head), sizeof head});
  const std::string why = "D-Bus connection closed: refused an incoming message: message too long";
  EXPECT_EQ(pending.get().error().to_text(), why);
  EXPECT_TRUE(connection.is_closed());
  // Later sends fail with the same reason as the call that was waiting.
  EXPECT_EQ(connection.send_message(new_signal_message("/p", "org.x", "S", {})).error().to_text(),
            why);
  EXPECT_TRUE(
      log.contains("closing the D-Bus connection: refused an incoming message: "
                   "message too long"));
}

TEST(DbusReliability, LengthsThatLieCostOnlyTheBytesThatCame) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // Taken after connecting, so the cost of the connection and its thread is not counted as growth.
  std::size_t before = resident_bytes();
  // A signal announcing a 120 MiB body, of which 256 KiB arrive before the bus stalls.
  std::string frame(16, '\0');
  frame[0] = 'l';
  frame[1] = 4;
  frame[3] = 1;
  // Below the 128 MiB that D-Bus allows for a message, so the length is accepted and the client
  // goes on waiting for the rest.
  std::uint32_t body = 120u << 20;
  std::memcpy(frame.data() + 4, &body, 4);
  frame += std::string(256 * 1024, 'x');
  ASSERT_TRUE(FakeBus::write(bus.peer(), frame));
  // Gives the reader time to take in what was sent before memory is measured.
  std::this_thread::sleep_for(300ms);
  std::size_t grown = resident_bytes() - std::min(before, resident_bytes());
  if (kResidentSizeMeaningful) {
    // The bound lies between the two sizes: far above the 256 KiB that came, far below the 120 MiB
    // that were announced.
    EXPECT_LT(grown, 16u << 20);
  }
  // End of stream in the middle of a frame closes the connection with the plain error, as nothing
  // was refused.
  bus.close_peer();
  EXPECT_TRUE(eventually([&] { return connection.is_closed(); }));
  EXPECT_EQ(connection.call_method("org.x", "/p", "org.x", "M", {}).error(), DbusError::closed());
}

TEST(DbusReliability, ReceivedByteArrayCostsAboutItsSize) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  constexpr std::size_t kSize = 16u << 20;
  // Each promise can be set once, so the handler relies on exactly one signal arriving in this
  // test.
  std::promise<std::size_t> seen;
  std::promise<std::size_t> resident_in_handler;
  connection.add_match_handler(MatchRule{},
                               qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                   [&](const DbusConnection&, const DbusMessage& message) {
                                     // The null check covers an array that did not arrive in
                                     // packed form; it is reported as size 0 and fails the
                                     // comparison below.
                                     const auto* bytes = packed_array_bytes(message.body.at(0));
                                     seen.set_value(bytes ? bytes->size() : 0);
                                     // Measured inside the handler because the message is still
                                     // alive there; after it returns the memory may already be
                                     // gone.
                                     resident_in_handler.set_value(resident_bytes());
                                   }));
  std::vector<std::uint8_t> wire;
  {
    // The inner scope frees the message and its 16 MiB array before the baseline is taken, leaving
    // just the serialized bytes, which count on both sides of the comparison.
    DbusMessage signal = new_signal_message(
        "/s", "org.x", "Bytes", {byte_array_value(std::vector<std::uint8_t>(kSize, 9))});
    signal.serial = 5;
    wire = build_message(signal).value();
  }
  std::size_t before = resident_bytes();
  ASSERT_TRUE(
      FakeBus::write(bus.peer(), {reinterpret_cast<const char*>(wire.data()), wire.size()}));
  EXPECT_EQ(seen.get_future().get(), kSize);
  std::size_t during = resident_in_handler.get_future().get();
  // The frame (grown by doubling) and the packed array: a few copies of the body, not a value
  // record per byte (that was 64 times the body). Sanitizer builds keep freed blocks a while.
  if (kResidentSizeMeaningful) {
    // Six times 16 MiB is 96 MiB, while 64 times would be 1 GiB. The minimum keeps the unsigned
    // difference at 0 if memory shrank.
    EXPECT_LT(during - std::min(before, during), 6 * kSize);
  }
}

TEST(DbusReliability, CallToAnUnexportedPathIsAnsweredFromItsHeader) {
  FakeBus bus;
  DbusConnection connection = bus.connect();
  // A body whose string is not NUL-terminated: nobody reads it, so it does not matter.
  DbusMessage call = new_method_call(":1.7", "/nobody", "org.x", "Go", {string_value("abc")});
  call.serial = 9;
  call.sender = ":1.3";
  std::vector<std::uint8_t> wire = build_message(call).value();
  // The body is a single string, so the last byte of the message is its terminating NUL.
  wire[wire.size() - 1] = 'x';
  ASSERT_TRUE(
      FakeBus::write(bus.peer(), {reinterpret_cast<const char*>(wire.data()), wire.size()}));
  DbusMessage reply = FakeBus::read_message(bus.peer());
  EXPECT_EQ(reply.error_name, "org.freedesktop.DBus.Error.UnknownObject");
  EXPECT_EQ(reply.reply_serial, 9u);
  EXPECT_EQ(reply.body, std::vector<DbusValue>{string_value("no object at /nobody")});
}

// A handler that stores a connection handle forms a loop: the connection holds the handler and the
// handler holds the connection. Dropping the user's handle must still end the reader thread.
TEST(DbusReliability, HandlersKeepingTheirConnectionDoNotKeepItAlive) {
  FakeBus bus;
  // Optional, so that the test can drop its own handle at a chosen moment.
  std::optional<DbusConnection> connection = bus.connect();
  ASSERT_TRUE(eventually([] { return reader_threads() == 1; }));
  // Both handlers keep the handle they are given, in their own captured state.
  auto kept = std::make_shared<std::vector<DbusConnection>>();
  std::atomic<int> handled{0};
  ASSERT_TRUE(connection
                  ->export_object("/o", object([kept, &handled](const IncomingCall& call) {
                                    kept->push_back(call.connection);
                                    (void)call.connection.emit_signal("/o", "org.x", "Seen", {});
                                    // Counted last, so a count of two means that both handles are
                                    // stored and the signal was emitted.
                                    ++handled;
                                    return ObjectReply(std::vector<DbusValue>{});
                                  }))
                  .ok());
  connection->add_match_handler(MatchRule{},
                                qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
                                    [kept, &handled](const DbusConnection& c, const DbusMessage&) {
                                      kept->push_back(c);
                                      ++handled;
                                    }));
  DbusMessage call = new_method_call(":1.7", "/o", "org.x", "Go", {});
  call.serial = 3;
  FakeBus::write_message(bus.peer(), call);
  DbusMessage tick = new_signal_message("/t", "org.x", "Tick", {});
  tick.serial = 4;
  FakeBus::write_message(bus.peer(), tick);
  ASSERT_TRUE(eventually([&] { return handled.load() == 2; }));
  // The handler emits before it returns, so its signal leaves ahead of the reply to the call.
  EXPECT_EQ(FakeBus::read_message(bus.peer()).member, "Seen");

  connection.reset();
  char byte = 0;
  // Skips the reply to Go and whatever else is still on the way, until the end of the stream shows
  // that the socket was shut.
  while (::recv(bus.peer(), &byte, 1, 0) > 0) {
  }
  EXPECT_TRUE(eventually([] { return reader_threads() == 0; }));
  // The kept handles now act as a closed connection.
  EXPECT_TRUE(kept->at(0).is_closed());
  EXPECT_EQ(kept->at(1).emit_signal("/o", "org.x", "Late", {}).error(), DbusError::closed());
  // The name given by the bus stays readable after the closing.
  EXPECT_EQ(kept->at(0).unique_name(), ":1.7");
}

// Running out of memory is not contained like other exceptions from a handler: it ends the
// connection, and a caller on another thread must learn of it at once.
TEST(DbusReliability, AllocationFailureInTheReaderClosesAndWakesCallers) {
  qor_testing::CaptureLog log;
  FakeBus bus;
  DbusConnection connection = bus.connect();
  ASSERT_TRUE(connection
                  .export_object("/greedy", object([](const IncomingCall&) -> ObjectReply {
                                   throw std::bad_alloc();
                                 }))
                  .ok());
  auto pending = std::async(std::launch::async, [&] {
    return connection.call_method("org.x", "/p", "org.x", "Wait", {});
  });
  // Makes sure the other call is on its way and waiting before the handler throws.
  FakeBus::read_message(bus.peer());
  DbusMessage call = new_method_call(":1.7", "/greedy", "org.x", "Go", {});
  call.serial = 3;
  FakeBus::write_message(bus.peer(), call);
  EXPECT_EQ(pending.get().error().to_text(),
            "D-Bus connection closed: out of memory while handling a message");
  EXPECT_TRUE(connection.is_closed());
  EXPECT_TRUE(log.contains("out of memory while handling a message"));
}

}  // namespace
}  // namespace qor_platform_linux::dbus_reliability_test
