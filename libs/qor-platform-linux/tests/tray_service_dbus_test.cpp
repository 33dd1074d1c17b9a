// The tray service on a private bus with a fake watcher, and on a scripted bus that shows every
// message it sends, flags included.
#include "qor_platform_linux/tray_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fake_bus.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/tray_objects.hpp"
#include "qor_testing/bus_monitor.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_platform_linux::tray_service_dbus_test {
namespace {

namespace dbus = qor_platform_linux;
using namespace std::chrono_literals;
using dbus::test_support::eventually;
using dbus::test_support::FakeBus;

// Throws instead of using ASSERT, which works only in functions returning void; gtest reports the
// exception as a failure. It joins whichever session bus is current, so a test creates its
// PrivateBus before calling this.
dbus::DbusConnection connect() {
  auto connected = dbus::connect_session_bus();
  if (!connected.ok()) throw std::runtime_error(connected.error().to_text());
  return std::move(connected).value();
}

dbus::TrayState item_state() {
  dbus::TrayState state;
  state.id = "notes";
  state.title = "Notes";
  return state;
}

// Starts with an empty third argument and a handler that ignores events. The caller owns the
// returned service, and resetting that pointer is how the tests withdraw it from the bus.
dbus::DbusResult<std::unique_ptr<TrayService>> start(const dbus::DbusConnection& connection) {
  return tray_service(connection, item_state(), {}, [](const dbus::TrayEvent&) {});
}

// Builds the expected well-known name from this process's id and the service's number: process
// 4242 with n = 1 gives org.kde.StatusNotifierItem-4242-1. Callers pass 1 for a test's first
// service, so numbering has to begin there.
std::string item_name(std::uint32_t n) {
  return fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), n);
}

// A watcher on its own connection that records every registration it receives.
class FakeWatcher {
 public:
  // Exports the object but leaves the watcher name unowned. The object is therefore in place
  // before anyone can find the watcher by name, and a test chooses the moment it appears through
  // take_name.
  FakeWatcher() : connection_(connect()) {
    auto recorded = connection_.export_object(
        "/StatusNotifierWatcher",
        qor::share_fn<dbus::ObjectReply(const dbus::IncomingCall&)>(
            [this](const dbus::IncomingCall& call) {
              // The handler can run while the test's thread is inside names(), so both take this
              // lock.
              std::lock_guard lock(mutex_);
              if (call.member == "RegisterStatusNotifierItem" && !call.args.empty()) {
                // An argument that is not a string is kept as "?", so a malformed registration
                // still shows up in the list instead of vanishing.
                names_.push_back(dbus::value_as_string(call.args[0]).value_or("?"));
              }
              return dbus::ObjectReply(std::vector<dbus::DbusValue>{});
            }));
    if (!recorded.ok()) throw std::runtime_error(recorded.error().to_text());
  }
  void take_name() {
    // In RequestName, flag 4 means do not queue and answer 1 means primary owner. Anything else
    // would leave the watcher unreachable by name, so it throws.
    auto code = connection_.request_name(kWatcherName, 4);
    if (!code.ok() || code.value() != 1) throw std::runtime_error("watcher name not granted");
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  dbus::DbusConnection connection_;
  std::mutex mutex_;
  std::vector<std::string> names_;
};

TEST(TrayServiceOnBus, NamesCountUpAndASandboxUsesTheUniqueName) {
  qor_testing::PrivateBus bus;
  qor_testing::ScopedEnv env("SNAP", std::nullopt);
  // Each service gets its own connection because the object paths are fixed, and one connection
  // can export a path only once.
  dbus::DbusConnection first_connection = connect();
  dbus::DbusConnection second_connection = connect();
  auto first = start(first_connection);
  ASSERT_TRUE(first.ok()) << first.error().to_text();
  auto second = start(second_connection);
  ASSERT_TRUE(second.ok()) << second.error().to_text();
  EXPECT_EQ(first.value()->service_name, item_name(1));
  EXPECT_EQ(second.value()->service_name, item_name(2));
  EXPECT_TRUE(first_connection.name_has_owner(item_name(1)));
  EXPECT_TRUE(first.value()->owns_name);

  // A second service on one connection clashes with the first's objects.
  auto clash = start(first_connection);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().to_text(),
            "D-Bus protocol error: /StatusNotifierItem is already exported");

  // With SNAP set, the service goes by its connection's unique name and requests no well-known
  // one, which owns_name reports as false.
  env.set("SNAP", "");
  dbus::DbusConnection sandboxed_connection = connect();
  auto sandboxed = start(sandboxed_connection);
  ASSERT_TRUE(sandboxed.ok()) << sandboxed.error().to_text();
  EXPECT_EQ(sandboxed.value()->service_name, sandboxed_connection.unique_name());
  EXPECT_FALSE(sandboxed.value()->owns_name);
  // Number 3 would have been the next name. Finding it unowned shows that neither the clashing
  // start nor the sandboxed one holds it.
  EXPECT_FALSE(first_connection.name_has_owner(item_name(3)));
}

TEST(TrayServiceOnBus, ARefusedNameFailsAndWithdrawsBothObjects) {
  qor_testing::PrivateBus bus;
  qor_testing::ScopedEnv env("SNAP", std::nullopt);
  dbus::DbusConnection squatter = connect();
  // Another connection takes the name first, so the service's own request is answered 3, meaning
  // the name already has an owner.
  ASSERT_EQ(squatter.request_name(item_name(1), 4).value(), 1u);
  dbus::DbusConnection connection = connect();
  auto refused = start(connection);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(
      refused.error().to_text(),
      fmt::format("D-Bus protocol error: could not own {} (RequestName answered 3)", item_name(1)));
  // This handler is only a filler. Exporting at an occupied path fails, so success at both paths
  // proves the failed start removed its objects.
  auto nothing = qor::share_fn<dbus::ObjectReply(const dbus::IncomingCall&)>(
      [](const dbus::IncomingCall& call) {
        return dbus::ObjectReply(dbus::unknown_method_error(call));
      });
  EXPECT_TRUE(connection.export_object(dbus::kStatusNotifierItemPath, nothing).ok());
  EXPECT_TRUE(connection.export_object(dbus::kMenuBarPath, nothing).ok());
}

TEST(TrayServiceOnBus, RegistersWithAWatcherNowAndWithOneThatComesLater) {
  qor_testing::PrivateBus bus;
  FakeWatcher early;
  early.take_name();
  dbus::DbusConnection connection = connect();
  auto service = start(connection);
  ASSERT_TRUE(service.ok()) << service.error().to_text();
  // Read without waiting, so the registration must have reached the watcher by the time the start
  // returns.
  EXPECT_EQ(early.names(), std::vector<std::string>{service.value()->service_name});

  // Without a watcher nothing is registered until one takes the name.
  qor_testing::PrivateBus other_bus;
  dbus::DbusConnection later_connection = connect();
  auto later_service = start(later_connection);
  ASSERT_TRUE(later_service.ok()) << later_service.error().to_text();
  // Connected, but not yet holding the watcher name, so the service has nobody to register with.
  FakeWatcher later;
  // An absence can't be waited for, so a fixed pause gives a wrong registration time to arrive.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(later.names().empty());
  later.take_name();
  EXPECT_TRUE(eventually([&] { return !later.names().empty(); }));
  // The second pause leaves room for a duplicate; the comparison below then demands exactly one
  // entry.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(later.names(), std::vector<std::string>{later_service.value()->service_name});
}

TEST(TrayServiceOnBus, SettersAnnounceTheirChanges) {
  qor_testing::PrivateBus bus;
  dbus::DbusConnection connection = connect();
  auto started = start(connection);
  ASSERT_TRUE(started.ok()) << started.error().to_text();
  TrayService& service = *started.value();
  // Listening has to begin before the setters run, since signals sent earlier are not replayed.
  qor_testing::BusMonitor monitor({"type='signal',interface='com.canonical.dbusmenu'",
                                   "type='signal',interface='org.kde.StatusNotifierItem'"});
  dbus::TrayMenuItem open;
  open.id = 1;
  open.label = "Open";
  // Two menu changes in a row, adding an item and then clearing it, should announce two separate
  // layout revisions.
  ASSERT_TRUE(set_tray_menu(service, {open}).ok());
  ASSERT_TRUE(set_tray_menu(service, {}).ok());
  ASSERT_TRUE(set_tray_title(service, "New title").ok());
  ASSERT_TRUE(set_tray_tooltip(service, "Tip").ok());
  ASSERT_TRUE(set_tray_icon(service, "notes", {}).ok());
  // NewIcon comes from the last setter and one sender's messages keep their order, so once it
  // appears the text also holds the earlier signals.
  std::string seen = monitor.wait_for(
      [](const std::string& text) { return text.find("member=NewIcon") != std::string::npos; });
  // The monitor prints a signal's arguments on indented lines below it. Here they are the
  // revision, 2 and then 3, and the parent id 0, the menu's root.
  const std::size_t layout_2 = seen.find("member=LayoutUpdated\n   uint32 2\n   int32 0");
  const std::size_t layout_3 = seen.find("member=LayoutUpdated\n   uint32 3\n   int32 0");
  // Both positions are checked before they are compared: npos is the largest size_t, so a missing
  // revision 3 would otherwise pass as coming later.
  ASSERT_NE(layout_2, std::string::npos) << seen;
  ASSERT_NE(layout_3, std::string::npos) << seen;
  EXPECT_LT(layout_2, layout_3);
  EXPECT_NE(seen.find("path=/MenuBar; interface=com.canonical.dbusmenu"), std::string::npos);
  for (std::string_view member : {"NewTitle", "NewToolTip", "NewIcon"}) {
    EXPECT_NE(seen.find(fmt::format("path=/StatusNotifierItem; interface=org.kde."
                                    "StatusNotifierItem; member={}",
                                    member)),
              std::string::npos)
        << member;
  }
  // The host reads the new values.
  std::string title =
      qor_testing::run_command(
          fmt::format("gdbus call --session --dest {} --object-path /StatusNotifierItem --method "
                      "org.freedesktop.DBus.Properties.Get '' ToolTip",
                      service.service_name))
          .first;
  // A tooltip is an icon name, a list of pixmaps, a title and a description. The text lands in the
  // title, and the other fields stay empty.
  EXPECT_EQ(title, "(<('', @a(iiay) [], 'Tip', '')>,)\n");
}

// A peer's call held half-way, after it took the state it answers from, holds up none of the
// program's own updates: the update returns while the call waits, the call answers about the
// state it took, and the next call sees the new one.
TEST(TrayServiceOnBus, AnUpdateReturnsWhileAPeersCallIsHeldHalfWay) {
  qor_testing::PrivateBus bus;
  dbus::DbusConnection connection = connect();
  auto started = start(connection);
  ASSERT_TRUE(started.ok()) << started.error().to_text();
  TrayService& service = *started.value();

  // Shared by the test's thread and the thread serving the peer's call; the mutex guards all three
  // flags.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool gave_up = false;
  } hold;
  // The hook runs inside the peer's call, after it has taken its state. It reports that it is
  // there and then blocks until released.
  service.shared->set_after_snapshot([&hold] {
    std::unique_lock lock(hold.mutex);
    hold.held = true;
    hold.changed.notify_all();
    // The wait runs out only when the update below is stuck behind this call.
    hold.gave_up = !hold.changed.wait_for(lock, 20s, [&] { return hold.released; });
  });

  dbus::DbusConnection peer = connect();
  // One argument, an array holding the single item id 1, which the menu doesn't contain yet.
  const std::vector<dbus::DbusValue> ids = {
      dbus::array_value("i", {dbus::DbusValue(std::int32_t{1})})};
  auto ask = [&] {
    return peer.call_method(connection.unique_name(), dbus::kMenuBarPath, dbus::kDbusMenuInterface,
                            "AboutToShowGroup", ids);
  };
  // Empty until the caller thread fills it; the test reads it only after the join, so it needs no
  // lock.
  std::optional<dbus::DbusResult<std::vector<dbus::DbusValue>>> held_reply;
  // The call blocks until it is answered, so it needs its own thread while this one makes the
  // update.
  std::thread caller([&] { held_reply.emplace(ask()); });
  {
    std::unique_lock lock(hold.mutex);
    // Waiting here guarantees that the state was taken before the menu changes; otherwise the call
    // might already answer about the new menu.
    hold.changed.wait(lock, [&] { return hold.held; });
  }
  dbus::TrayMenuItem open;
  open.id = 1;
  open.label = "Open";
  // EXPECT rather than ASSERT: returning here would destroy a joinable thread, which ends the
  // whole process.
  EXPECT_TRUE(set_tray_menu(service, {open}).ok());
  {
    std::lock_guard lock(hold.mutex);
    EXPECT_FALSE(hold.gave_up);
    // Set under the lock, so the hook can't test the flag and then miss the notification before it
    // starts waiting.
    hold.released = true;
  }
  hold.changed.notify_all();
  caller.join();
  // The hook refers to hold, which is destroyed before the service, so it is removed first.
  service.shared->set_after_snapshot(nullptr);

  const dbus::DbusValue none = dbus::array_value("i", {});
  ASSERT_TRUE(held_reply && held_reply->ok());
  // The reply lists ids needing an update, then ids not found. The held call still saw no item 1,
  // so 1 is in the second list; the later call finds it and both are empty.
  EXPECT_EQ(held_reply->value(),
            (std::vector<dbus::DbusValue>{
                none, dbus::array_value("i", {dbus::DbusValue(std::int32_t{1})})}));
  auto after = ask();
  ASSERT_TRUE(after.ok()) << after.error().to_text();
  EXPECT_EQ(after.value(), (std::vector<dbus::DbusValue>{none, none}));
}

TEST(TrayServiceOnBus, DroppedServiceAnswersNoMore) {
  qor_testing::PrivateBus bus;
  dbus::DbusConnection connection = connect();
  auto started = start(connection);
  ASSERT_TRUE(started.ok()) << started.error().to_text();
  // Copied now, because the reset below destroys the service that holds it.
  const std::string name = started.value()->service_name;
  // Addresses the connection's unique name, which outlives the service. The later error therefore
  // concerns the missing object, not a missing destination.
  auto ask = [&] {
    return qor_testing::run_command(
               fmt::format("gdbus call --session --dest {} --object-path /StatusNotifierItem "
                           "--method org.freedesktop.DBus.Properties.Get '' Id",
                           connection.unique_name()))
        .first;
  };
  EXPECT_EQ(ask(), "(<'notes'>,)\n");
  started.value().reset();
  std::string after = ask();
  EXPECT_NE(after.find("org.freedesktop.DBus.Error.UnknownObject"), std::string::npos) << after;
  EXPECT_FALSE(connection.name_has_owner(name));
}

// ---- A scripted bus ----------------------------------------------------------------------------

dbus::DbusMessage reply_to(const dbus::DbusMessage& call, std::vector<dbus::DbusValue> values,
                           std::uint32_t serial) {
  // The return is tied to the call's serial, which is how the waiting caller recognises it; the
  // serial parameter is the reply's own number.
  dbus::DbusMessage reply = dbus::new_method_return(call, std::move(values));
  reply.serial = serial;
  reply.sender = "org.freedesktop.DBus";
  return reply;
}

dbus::DbusMessage owner_changed(std::string_view name, std::string_view old_owner,
                                std::string_view new_owner, std::uint32_t serial) {
  // The arguments are the name, its old owner and its new owner, in that order; the last two tell
  // a watcher's arrival from its departure.
  dbus::DbusMessage signal = dbus::new_signal_message(
      "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      {dbus::string_value(name), dbus::string_value(old_owner), dbus::string_value(new_owner)});
  signal.serial = serial;
  signal.sender = "org.freedesktop.DBus";
  return signal;
}

TEST(TrayServiceScripted, RegistersOnlyWhenTheWatcherGetsAnOwnerAndWithdrawsOnDrop) {
  qor_testing::ScopedEnv env("SNAP", std::nullopt);
  FakeBus bus;
  dbus::DbusConnection connection = bus.connect(":1.7");
  const int fd = bus.peer();
  const std::string name = item_name(1);
  std::vector<dbus::DbusMessage> seen;
  // The start blocks on each answer, so a second thread must play the bus. The script fixes the
  // order: RequestName, AddMatch, NameHasOwner. Subscribing before asking leaves no gap in which a
  // new watcher goes unnoticed.
  std::thread script([&] {
    dbus::DbusMessage request = FakeBus::read_message(fd);
    seen.push_back(request);
    FakeBus::write_message(fd, reply_to(request, {dbus::DbusValue(std::uint32_t{1})}, 100));
    dbus::DbusMessage match = FakeBus::read_message(fd);
    seen.push_back(match);
    FakeBus::write_message(fd, reply_to(match, {}, 101));
    dbus::DbusMessage has_owner = FakeBus::read_message(fd);
    seen.push_back(has_owner);
    // Answering false means no watcher exists yet, so the start finishes without registering.
    FakeBus::write_message(fd, reply_to(has_owner, {dbus::DbusValue(false)}, 102));
  });
  auto started = start(connection);
  script.join();
  ASSERT_TRUE(started.ok()) << started.error().to_text();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].member, "RequestName");
  EXPECT_EQ(seen[0].body, (std::vector<dbus::DbusValue>{dbus::string_value(name),
                                                        dbus::DbusValue(std::uint32_t{4})}));
  EXPECT_EQ(seen[1].member, "AddMatch");
  EXPECT_EQ(seen[1].body, std::vector<dbus::DbusValue>{dbus::string_value(
                              "type='signal',sender='org.freedesktop.DBus',interface='org."
                              "freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde."
                              "StatusNotifierWatcher'")});
  EXPECT_EQ(seen[2].member, "NameHasOwner");

  // Another name, and a watcher going away: nothing. A ping's reply shows nothing came before it.
  FakeBus::write_message(fd, owner_changed("org.other", "", ":1.5", 103));
  FakeBus::write_message(fd, owner_changed("org.kde.StatusNotifierWatcher", ":1.5", "", 104));
  dbus::DbusMessage ping =
      dbus::new_method_call(":1.7", "/", "org.freedesktop.DBus.Peer", "Ping", {});
  ping.serial = 105;
  ping.sender = ":1.2";
  FakeBus::write_message(fd, ping);
  dbus::DbusMessage pong = FakeBus::read_message(fd);
  EXPECT_EQ(pong.message_type, dbus::MessageType::MethodReturn);
  // Serial 105 belongs to the ping. Had either signal caused a registration, that message would
  // have been read first.
  EXPECT_EQ(pong.reply_serial, 105u);

  FakeBus::write_message(fd, owner_changed("org.kde.StatusNotifierWatcher", "", ":1.9", 106));
  dbus::DbusMessage registration = FakeBus::read_message(fd);
  EXPECT_EQ(registration.member, "RegisterStatusNotifierItem");
  EXPECT_EQ(registration.destination, "org.kde.StatusNotifierWatcher");
  EXPECT_EQ(registration.path, "/StatusNotifierWatcher");
  // Masked, so other flags don't matter. Without a reply to wait for, handling the signal can't
  // stall on a slow watcher.
  EXPECT_EQ(registration.flags & dbus::kNoReplyExpected, dbus::kNoReplyExpected);
  EXPECT_EQ(registration.body, std::vector<dbus::DbusValue>{dbus::string_value(name)});

  // Nothing reads or answers during the reset; its messages wait in the socket and are read
  // afterwards, in sending order.
  started.value().reset();
  dbus::DbusMessage remove = FakeBus::read_message(fd);
  EXPECT_EQ(remove.member, "RemoveMatch");
  // The bus removes a rule by its text, so it has to equal the one that was added.
  EXPECT_EQ(remove.body, seen[1].body);
  dbus::DbusMessage release = FakeBus::read_message(fd);
  EXPECT_EQ(release.member, "ReleaseName");
  EXPECT_EQ(release.body, std::vector<dbus::DbusValue>{dbus::string_value(name)});
}

// A bus that stops answering after the handshake: the start fails after one call's time-out,
// which bounds the main thread's stall (at most four such calls when each is answered just in
// time).
TEST(TrayServiceScripted, ABusThatNeverAnswersStallsTheStartForOneCallTimeOut) {
  qor_testing::ScopedEnv env("SNAP", std::nullopt);
  FakeBus bus;
  dbus::DbusConnection connection = bus.connect(":1.7");
  // Timing begins after the handshake, so only the start itself is measured.
  const auto begin = std::chrono::steady_clock::now();
  auto started = start(connection);
  const auto stalled = std::chrono::steady_clock::now() - begin;
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().kind, dbus::DbusErrorKind::TimedOut);
  // The window fits a single time-out of about two seconds. A second one in a row would take about
  // four and break the upper limit.
  EXPECT_GE(stalled, 1900ms);
  EXPECT_LT(stalled, 3000ms);
}

}  // namespace
}  // namespace qor_platform_linux::tray_service_dbus_test
