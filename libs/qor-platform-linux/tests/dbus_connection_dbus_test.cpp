// The client against a real private bus daemon, checked with independent peers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/bus_monitor.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/temp_dir.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that dbus-monitor
// inherits our environment, through which --session finds the bus.
extern char** environ;

namespace qor_platform_linux::dbus_connection_dbus_test {
namespace {

using namespace std::chrono_literals;

using qor_testing::run_command;

// handler({}) wraps an empty std::function, which is enough where only the registration is tested;
// no call is sent to such an object here.
ObjectHandler handler(std::function<ObjectReply(const IncomingCall&)> body) {
  return qor::share_fn<ObjectReply(const IncomingCall&)>(std::move(body));
}

// Gives each test its own bus and one client on it. Connecting waits for SetUp because ASSERT_TRUE
// returns from the function it stands in, which a constructor does not allow.
class DbusBus : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connected = connect_session_bus();
    ASSERT_TRUE(connected.ok()) << connected.error().to_text();
    connection_.emplace(std::move(connected).value());
  }

  // Calls our connection from a separate gdbus process, addressed by unique name so that no
  // well-known name has to be owned first. Only the printed text is returned, not the exit status,
  // so error replies are recognised by their text.
  std::string gdbus_call(std::string_view path, std::string_view method,
                         std::string_view args = "") {
    return run_command(fmt::format("gdbus call --session --timeout 5 --dest {} --object-path {} "
                                   "--method {} {}",
                                   connection_->unique_name(), path, method, args))
        .first;
  }

  // Declared before connection_: the bus exists before SetUp connects to it and is destroyed only
  // after the connection is gone.
  qor_testing::PrivateBus bus_;
  std::optional<DbusConnection> connection_;
};

TEST_F(DbusBus, HelloAndBusDriverMethods) {
  EXPECT_TRUE(connection_->unique_name().starts_with(":"));
  EXPECT_TRUE(connection_->name_has_owner("org.freedesktop.DBus"));
  EXPECT_TRUE(connection_->name_has_owner(connection_->unique_name()));
  EXPECT_FALSE(connection_->name_has_owner("org.qor.Nobody"));

  auto code = connection_->request_name("org.qor.Test", 4);
  ASSERT_TRUE(code.ok()) << code.error().to_text();
  EXPECT_EQ(code.value(), 1u);  // primary owner
  EXPECT_TRUE(connection_->name_has_owner("org.qor.Test"));
  EXPECT_EQ(connection_->request_name("org.qor.Test", 4).value(), 4u);  // already owner
  ASSERT_TRUE(connection_->release_name("org.qor.Test").ok());
  // The release is not answered; a call after it is ordered behind it on the bus.
  EXPECT_FALSE(connection_->name_has_owner("org.qor.Test"));

  // The refusal comes from the bus, not from a local check, so the error must be Remote and keep
  // the bus's own error name.
  auto bad_rule = connection_->add_match("type='nonsense'");
  ASSERT_FALSE(bad_rule.ok());
  EXPECT_EQ(bad_rule.error().kind, DbusErrorKind::Remote);
  EXPECT_EQ(bad_rule.error().name, "org.freedesktop.DBus.Error.MatchRuleInvalid");
}

TEST_F(DbusBus, ExportedObjectAnswersGdbus) {
  // Echo sends back its argument, the caller's name and the interface, which lets gdbus show
  // everything the handler was told about the call.
  ASSERT_TRUE(connection_
                  ->export_object("/org/qor/Test", handler([](const IncomingCall& call) {
                                    if (call.member == "Echo" && call.args.size() == 1) {
                                      return ObjectReply(std::vector<DbusValue>{
                                          call.args[0], string_value(call.sender.value_or("")),
                                          string_value(call.interface.value_or(""))});
                                    }
                                    // The handler runs on the reader thread, so call_method has to
                                    // fail at once. Its error text goes back as an ordinary reply,
                                    // where the test can read it.
                                    if (call.member == "Nested") {
                                      // Blocking here would wait for the reader thread itself.
                                      auto result = call.connection.call_method(
                                          "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetId", {});
                                      return ObjectReply(std::vector<DbusValue>{string_value(
                                          result.ok() ? "ok" : result.error().to_text())});
                                    }
                                    return ObjectReply(unknown_method_error(call));
                                  }))
                  .ok());

  std::string echo = gdbus_call("/org/qor/Test", "org.qor.Test.Echo", "'hello'");
  // The middle of the reply is gdbus's own unique name, whose number is not known beforehand, so
  // only the start and the end are compared.
  EXPECT_TRUE(echo.starts_with("('hello', ':1.")) << echo;
  EXPECT_TRUE(echo.ends_with("', 'org.qor.Test')\n")) << echo;

  // gdbus prints a string in double quotes when it contains an apostrophe, as "connection's" does
  // here.
  EXPECT_EQ(gdbus_call("/org/qor/Test", "org.qor.Test.Nested"),
            "(\"blocking D-Bus call made from the connection's reader thread\",)\n");

  std::string unknown = gdbus_call("/org/qor/Test", "org.qor.Test.Missing");
  EXPECT_NE(unknown.find("org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos);
  EXPECT_NE(unknown.find("no method org.qor.Test.Missing on /org/qor/Test"), std::string::npos);

  // A second export on a taken path is refused rather than replacing the first handler.
  EXPECT_EQ(connection_->export_object("/org/qor/Test", handler({})).error().to_text(),
            "D-Bus protocol error: /org/qor/Test is already exported");
  // Only the root path may end in a slash.
  EXPECT_EQ(connection_->export_object("/a/", handler({})).error().to_text(),
            "D-Bus protocol error: invalid object path /a/");
  // Unexporting frees the path, so the same export that failed above now succeeds.
  connection_->unexport_object("/org/qor/Test");
  EXPECT_TRUE(connection_->export_object("/org/qor/Test", handler({})).ok());
}

TEST_F(DbusBus, PeerAndIntrospection) {
  // Refuses every call, so the Peer and Introspectable answers below must come from the connection
  // itself.
  auto empty = handler([](const IncomingCall& call) { return unknown_method_error(call); });
  ASSERT_TRUE(connection_->export_object("/StatusNotifierItem", empty).ok());
  ASSERT_TRUE(connection_->export_object("/MenuBar", empty).ok());
  ASSERT_TRUE(connection_->export_object("/deep/down/here", empty).ok());

  // Peer calls are answered on any path, even one with no object; an unknown Peer method still
  // gets an error.
  EXPECT_EQ(gdbus_call("/no/such/path", "org.freedesktop.DBus.Peer.Ping"), "()\n");
  std::string machine = gdbus_call("/", "org.freedesktop.DBus.Peer.GetMachineId");
  EXPECT_TRUE(machine.starts_with("('")) << machine;
  std::string other = gdbus_call("/", "org.freedesktop.DBus.Peer.Nope");
  EXPECT_NE(other.find("no method org.freedesktop.DBus.Peer.Nope"), std::string::npos) << other;

  std::string root = gdbus_call("/", "org.freedesktop.DBus.Introspectable.Introspect");
  // Only the next path step is listed, so /deep/down/here shows up as "deep". The order is by byte
  // value, capitals before small letters. The doubled backslash is there because gdbus prints a
  // newline inside a string as \n.
  EXPECT_NE(root.find("<node name=\"MenuBar\"/>\\n <node name=\"StatusNotifierItem\"/>"
                      "\\n <node name=\"deep\"/>\\n</node>"),
            std::string::npos)
      << root;
  // Nothing is exported at /deep itself; it can be introspected because an exported path lies
  // below it.
  std::string deep = gdbus_call("/deep", "org.freedesktop.DBus.Introspectable.Introspect");
  EXPECT_NE(deep.find("<node name=\"down\"/>"), std::string::npos) << deep;
  // An object that does not answer Introspect itself gets the generic document.
  std::string leaf = gdbus_call("/MenuBar", "org.freedesktop.DBus.Introspectable.Introspect");
  EXPECT_NE(leaf.find("org.freedesktop.DBus.Peer"), std::string::npos) << leaf;
  // One that does keeps its own answer.
  ASSERT_TRUE(connection_
                  ->export_object("/own", handler([](const IncomingCall&) {
                                    return ObjectReply(
                                        std::vector<DbusValue>{string_value("<node/>")});
                                  }))
                  .ok());
  EXPECT_EQ(gdbus_call("/own", "org.freedesktop.DBus.Introspectable.Introspect"), "('<node/>',)\n");

  // dbus-send turns an error reply into a nonzero exit status, so the refusal is checked by status
  // as well as by text.
  auto [nothing, status] = run_command(
      fmt::format("dbus-send --session --print-reply --dest={} /nothing org.qor.Any.Ping",
                  connection_->unique_name()));
  EXPECT_NE(status, 0);
  EXPECT_NE(nothing.find("no object at /nothing"), std::string::npos) << nothing;
}

TEST_F(DbusBus, SignalsBothWays) {
  // Ours, seen by an independent monitor.
  qor_testing::TempDir dir;
  std::string out = (dir.path() / "monitor.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The monitor's standard output goes to a file, which the test can read again and again while
  // the monitor is still running.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"dbus-monitor", "--session", "interface='org.qor.Test'", nullptr};
  pid_t monitor = -1;
  ASSERT_EQ(posix_spawnp(&monitor, "dbus-monitor", &actions, nullptr,
                         const_cast<char* const*>(argv), environ),
            0);
  posix_spawn_file_actions_destroy(&actions);
  // Opens the file afresh on each call, so it picks up whatever the monitor has written since.
  auto read_out = [&] {
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  bool seen = false;
  // Nothing tells us when the monitor has started listening, and a signal sent earlier is lost to
  // it. So the signal is repeated, up to 100 times 50 ms apart, until the file shows the member
  // and both arguments; half-written output just means another round.
  for (int i = 0; i < 100 && !seen; ++i) {
    std::vector<DbusValue> args{string_value("ping"), DbusValue(std::int32_t{7})};
    ASSERT_TRUE(connection_->emit_signal("/org/qor/Test", "org.qor.Test", "Changed", args).ok());
    std::this_thread::sleep_for(50ms);
    std::string text = read_out();
    seen = text.find("member=Changed") != std::string::npos &&
           text.find("string \"ping\"") != std::string::npos &&
           text.find("int32 7") != std::string::npos;
  }
  ::kill(monitor, SIGTERM);
  ::waitpid(monitor, nullptr, 0);
  EXPECT_TRUE(seen) << read_out();

  // Theirs, routed to our handlers in the order they were added.
  std::mutex mutex;
  std::vector<std::string> calls;
  // Builds a handler that notes its tag and the signal's first argument. Handlers run while the
  // test thread sleeps and polls, so both sides take the mutex before touching calls.
  auto record = [&](std::string tag) {
    return qor::share_fn<void(const DbusConnection&, const DbusMessage&)>(
        [&, tag](const DbusConnection&, const DbusMessage& message) {
          std::lock_guard lock(mutex);
          calls.push_back(tag + ":" + value_as_string(message.body.at(0)).value_or("?"));
        });
  };
  MatchRule rule = match_rule_member(match_rule_interface(MatchRule{}, "org.qor.Test"), "Hi");
  std::uint64_t first = connection_->add_match_handler(rule, record("first"));
  connection_->add_match_handler(rule, record("second"));
  // Same interface but another member, so this handler must stay silent when Hi arrives.
  connection_->add_match_handler(match_rule_member(rule, "Other"), record("never"));
  // The handlers above only sort what reaches this connection; this rule is what makes the bus
  // deliver the signals at all.
  ASSERT_TRUE(connection_->add_match("type='signal',interface='org.qor.Test'").ok());
  auto send = [](std::string_view text) {
    return run_command(
        fmt::format("dbus-send --session --type=signal /x org.qor.Test.Hi string:{}", text));
  };
  EXPECT_EQ(send("one").second, 0);
  auto count = [&] {
    std::lock_guard lock(mutex);
    return calls.size();
  };
  // Waits up to two seconds (200 times 10 ms) for both handlers, and must finish before the
  // removal below, or "first" could miss "one".
  for (int i = 0; i < 200 && count() < 2; ++i) std::this_thread::sleep_for(10ms);
  // The id removes just this handler; "second" has an equal rule and stays.
  connection_->remove_match_handler(first);
  send("two");
  for (int i = 0; i < 200 && count() < 3; ++i) std::this_thread::sleep_for(10ms);
  std::lock_guard lock(mutex);
  // "one" reaches both handlers in the order they were added, "two" only the one that is left.
  EXPECT_EQ(calls, (std::vector<std::string>{"first:one", "second:one", "second:two"}));
  EXPECT_TRUE(connection_->remove_match("type='signal',interface='org.qor.Test'").ok());
}

}  // namespace
}  // namespace qor_platform_linux::dbus_connection_dbus_test
