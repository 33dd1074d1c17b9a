// The tray objects and the launcher signal on a private bus, read by gdbus, dbus-send and
// dbus-monitor.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/launcher_entry.hpp"
#include "qor_platform_linux/tray_objects.hpp"
#include "qor_testing/bus_monitor.hpp"
#include "qor_testing/private_bus.hpp"

namespace qor_platform_linux::tray_objects_dbus_test {
namespace {

using qor_testing::run_command;

// Puts the tray item and menu objects on a private session bus and checks what other peers get
// when they call them. SetUp connects, fills a small TrayState and exports two handlers that share
// one TrayShared. Calls from gdbus, dbus-send or a second connection reach those handlers, which
// answer from the state and pass user actions to a callback that stores them in events_ under
// mutex_. The tests compare the printed replies and then take_events(). The last test covers the
// launcher signal with a bus of its own and a monitor.
class TrayObjectsOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connected = connect_session_bus();
    // A fatal failure here keeps googletest from running the test body, which would otherwise use
    // an empty connection_.
    ASSERT_TRUE(connected.ok()) << connected.error().to_text();
    connection_.emplace(std::move(connected).value());
    TrayState state;
    state.id = "notes";
    state.title = "Notes";
    TrayMenuItem file;
    file.id = 5;
    // The underscore is there to show escaping: this label goes out as "a__b".
    file.label = "a_b";
    TrayMenuItem off;
    off.id = 6;
    off.label = "Off";
    off.enabled = false;
    // One enabled entry, one disabled and one separator, so a click on each of the three ids takes
    // a different path through the menu handler.
    state.menu = {file, off, TrayMenuItem::separator_entry(7)};
    auto rgba = rgba_to_argb32_pixmap(1, 1, std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44});
    // The invalid pixmap comes first, so leaving it out must not stop the valid one after it from
    // being sent.
    state.icon_pixmaps = {TrayPixmap{{1, 2, 3}, 2, 2}, *rgba};
    // The callback runs while the test thread is blocked waiting for a command to finish, so it is
    // on another thread and needs the lock that take_events() also takes.
    shared_ = std::make_shared<TrayShared>(std::move(state), [this](const TrayEvent& event) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    });
    // The handlers capture this local copy by value, so each shares ownership of the state and
    // does not reach it through the fixture.
    auto shared = shared_;
    ASSERT_TRUE(connection_
                    ->export_object(kStatusNotifierItemPath,
                                    qor::share_fn<ObjectReply(const IncomingCall&)>(
                                        [shared](const IncomingCall& call) {
                                          return handle_status_notifier_item(*shared, call);
                                        }))
                    .ok());
    ASSERT_TRUE(connection_
                    ->export_object(kMenuBarPath, qor::share_fn<ObjectReply(const IncomingCall&)>(
                                                      [shared](const IncomingCall& call) {
                                                        return handle_dbusmenu(*shared, call);
                                                      }))
                    .ok());
  }

  // Returns what the command printed, error replies included, since tests search this text for
  // error names. The arguments are pasted into the command line as they are, so callers do their
  // own quoting: '' passes an empty string.
  std::string gdbus(std::string_view path, std::string_view method, std::string_view args = "") {
    return run_command(fmt::format("gdbus call --session --timeout 5 --dest {} --object-path {} "
                                   "--method {} {}",
                                   connection_->unique_name(), path, method, args))
        .first;
  }
  // dbus-send has the type of each argument spelled out, as in uint32:1, which lets a test send a
  // signature the method does not accept.
  std::string dbus_send(std::string_view path, std::string_view method, std::string_view args) {
    return run_command(fmt::format("dbus-send --session --print-reply --dest={} {} {} {}",
                                   connection_->unique_name(), path, method, args))
        .first;
  }
  // Empties the list as it reads it, so each check sees just the events since the one before.
  std::vector<TrayEvent> take_events() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

  // Declared first, so the bus is up before SetUp connects and is taken down after connection_ has
  // gone.
  qor_testing::PrivateBus bus_;
  std::optional<DbusConnection> connection_;
  std::shared_ptr<TrayShared> shared_;
  std::mutex mutex_;
  std::vector<TrayEvent> events_;
};

constexpr std::string_view kGet = "org.freedesktop.DBus.Properties.Get";

TEST_F(TrayObjectsOnBus, ItemPropertiesReadByGdbus) {
  std::string all = gdbus(kStatusNotifierItemPath, "org.freedesktop.DBus.Properties.GetAll", "''");
  std::size_t at = 0;
  for (std::string_view name :
       {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconThemePath", "IconPixmap",
        "OverlayIconName", "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap",
        "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"}) {
    // Each search starts where the last name was found, so a property out of order is reported as
    // missing. The opening quote in the pattern keeps IconName from matching inside
    // AttentionIconName.
    std::size_t found = all.find(fmt::format("'{}': <", name), at);
    ASSERT_NE(found, std::string::npos) << name << " in order in " << all;
    at = found;
  }
  // gdbus prints an int32 bare and marks other integer types, so "<0>" also pins the type. Compare
  // "<uint32 3>" for the menu's Version.
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, kGet, "'' WindowId"), "(<0>,)\n");
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, kGet, "'' Menu"), "(<objectpath '/MenuBar'>,)\n");
  // The 2 × 2 pixmap of three pixels is left out; RGBA 11 22 33 44 goes out as 44 11 22 33.
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, kGet, "'' IconPixmap"),
            "(<[(1, 1, [byte 0x44, 0x11, 0x22, 0x33])]>,)\n");
  // Id exists, but not under the interface named here, so the answer is the same as for an unknown
  // property.
  std::string foreign = gdbus(kStatusNotifierItemPath, kGet, "org.other Id");
  EXPECT_NE(foreign.find("org.freedesktop.DBus.Error.UnknownProperty"), std::string::npos);
  EXPECT_NE(foreign.find("no property Id"), std::string::npos) << foreign;
  std::string set = dbus_send(kStatusNotifierItemPath, "org.freedesktop.DBus.Properties.Set",
                              "string:'' string:Id variant:string:x");
  EXPECT_NE(set.find("org.freedesktop.DBus.Error.PropertyReadOnly"), std::string::npos) << set;
  EXPECT_NE(set.find("properties are read-only"), std::string::npos) << set;
}

TEST_F(TrayObjectsOnBus, ItemMethodsCalledByPeers) {
  // The first list has the right type but one value too many, the second the right count but
  // unsigned values. Both must fail the same signature check.
  for (std::string_view args : {"int32:1 int32:2 int32:3", "uint32:1 uint32:2"}) {
    std::string reply =
        dbus_send(kStatusNotifierItemPath, "org.kde.StatusNotifierItem.Activate", args);
    EXPECT_NE(reply.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << reply;
    EXPECT_NE(reply.find("expected (ii)"), std::string::npos) << reply;
  }
  EXPECT_TRUE(take_events().empty());
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, "org.kde.StatusNotifierItem.Scroll", "5 HORIZONTAL"),
            "()\n");
  // The orientation must match as a whole word. Anything else is still accepted and counts as not
  // horizontal, so this call gives Scroll{5, false} and no error.
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, "org.kde.StatusNotifierItem.Scroll", "5 horizontally"),
            "()\n");
  EXPECT_EQ(gdbus(kStatusNotifierItemPath, "org.kde.StatusNotifierItem.Activate", "10 20"), "()\n");
  // Each command waits for its reply, so by now the three events are recorded in the order they
  // were sent.
  EXPECT_EQ(take_events(), (std::vector<TrayEvent>{TrayEvent{tray_event::Scroll{5, true}},
                                                   TrayEvent{tray_event::Scroll{5, false}},
                                                   TrayEvent{tray_event::Activate{10, 20}}}));
  std::string xml =
      gdbus(kStatusNotifierItemPath, "org.freedesktop.DBus.Introspectable.Introspect");
  EXPECT_NE(xml.find("<signal name=\"NewToolTip\"/>"), std::string::npos) << xml;
}

TEST_F(TrayObjectsOnBus, MenuReadAndClickedByGdbus) {
  // Depth 0 gives the root without its children, though children-display still says that it has
  // some. The leading 1 is the revision of a state that SetUp left at its default.
  EXPECT_EQ(gdbus(kMenuBarPath, "com.canonical.dbusmenu.GetLayout", "0 0 '[]'"),
            "(uint32 1, (0, {'children-display': <'submenu'>}, @av []))\n");
  // With just label asked for, the separator, which has none, comes back with an empty map but
  // keeps its place in the list.
  EXPECT_EQ(gdbus(kMenuBarPath, "com.canonical.dbusmenu.GetLayout", "0 2 \"['label']\""),
            "(uint32 1, (0, @a{sv} {}, [<(5, {'label': <'a__b'>}, @av [])>, "
            "<(6, {'label': <'Off'>}, @av [])>, <(7, @a{sv} {}, @av [])>]))\n");
  std::string missing = gdbus(kMenuBarPath, "com.canonical.dbusmenu.GetLayout", "999 0 '[]'");
  EXPECT_NE(missing.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos);
  EXPECT_NE(missing.find("no menu entry 999"), std::string::npos) << missing;

  // The clicks on the disabled entry and the separator are answered with plain success, so the
  // peer cannot tell that they were dropped.
  for (std::string_view id : {"5", "6", "7"}) {
    EXPECT_EQ(gdbus(kMenuBarPath, "com.canonical.dbusmenu.Event",
                    fmt::format("{} clicked \"<''>\" 0", id)),
              "()\n");
  }
  // Only the enabled entry that is no separator reaches the program.
  EXPECT_EQ(take_events(), (std::vector<TrayEvent>{TrayEvent{tray_event::MenuItem{5}}}));
  EXPECT_EQ(gdbus(kMenuBarPath, kGet, "'' Version"), "(<uint32 3>,)\n");
}

// An "ai" of `count` copies of `id`, packed as it travels.
DbusValue repeated_id(std::int32_t id, std::size_t count) {
  DbusArray array;
  // The packed bytes carry no type of their own, so the element type has to be set beside them.
  array.element_signature = "i";
  for (std::size_t i = 0; i < count; ++i) {
    // Writes the id low byte first: 5 becomes 05 00 00 00. Shifting the unsigned form gives the
    // same byte pattern for negative ids. A million ids take 4,000,000 bytes here instead of a
    // million DbusValue objects.
    for (int shift = 0; shift < 32; shift += 8) {
      array.packed.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(id) >> shift));
    }
  }
  return DbusValue(std::move(array));
}

// Another process on the bus sends a million ids, or 20,000 clicks, in one call: it is told why
// it is refused (a call that large from its header alone, before its body is read), the calls
// within the limits are answered once per id, and the item goes on answering.
TEST_F(TrayObjectsOnBus, APeersHugeListsAreRefusedWithAClearError) {
  // A second connection stands in for the other process. It can pass prepared argument lists of
  // this size, which would not fit on a command line.
  auto peer = connect_session_bus();
  ASSERT_TRUE(peer.ok()) << peer.error().to_text();
  // A 4 MB call crosses the bus twice before the refusal comes back: tens of milliseconds on an
  // idle machine, but on a loaded one (or under a sanitizer) it can outlast an ordinary call's
  // 2 s. The refusal is what is checked here; its speed is tray_bench's.
  constexpr std::chrono::seconds kHugeCallDeadline(60);
  auto call = [&](std::string_view member, std::vector<DbusValue> args) {
    return peer.value().call_blocking(connection_->unique_name(), kMenuBarPath, kDbusMenuInterface,
                                      member, args, kHugeCallDeadline);
  };
  const std::string limits = "org.freedesktop.DBus.Error.LimitsExceeded: ";
  // One such struct takes 32 bytes on the wire with its padding, so 20,000 of them come to about
  // 640,000 bytes. That is past 262144, although the number of clicks is not.
  std::vector<DbusValue> clicks(
      20'000, struct_value({DbusValue(std::int32_t{5}), string_value("clicked"),
                            variant_value(DbusValue(std::int32_t{0})), DbusValue(0u)}));
  struct Case {
    std::string_view member;
    std::vector<DbusValue> args;
    std::string message;
  };
  // The first three calls break the size limit. The last one, 4097 ids or 16,388 bytes, is well
  // within it and is refused by the handler's own limit on the number of ids.
  const Case cases[] = {
      {"GetGroupProperties",
       {repeated_id(5, 1'000'000), array_value("s", {})},
       "more than the 262144 allowed"},
      {"AboutToShowGroup", {repeated_id(5, 1'000'000)}, "more than the 262144 allowed"},
      {"EventGroup", {array_value("(isvu)", std::move(clicks))}, "more than the 262144 allowed"},
      {"GetGroupProperties",
       {repeated_id(5, 4097), array_value("s", {})},
       "4097 ids in one call, more than the 4096 allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    auto refused = call(c.member, c.args);
    ASSERT_FALSE(refused.ok());
    const std::string text = refused.error().to_text();
    // Only the start and end of the text are compared, so what stands between them, such as the
    // size of the refused call, is not pinned.
    EXPECT_TRUE(text.starts_with(limits)) << text;
    EXPECT_TRUE(text.ends_with(c.message)) << text;
  }
  // Entry 5 is enabled, so even one of the 20,000 clicks getting through would show here.
  EXPECT_TRUE(take_events().empty());
  // Exactly 4096 ids are still allowed, and the 4096 copies of one id give a single group. The
  // call also shows that the item still answers after the refusals.
  auto answered = call("GetGroupProperties", {repeated_id(5, 4096), array_value("s", {})});
  ASSERT_TRUE(answered.ok()) << answered.error().to_text();
  const std::vector<DbusValue> groups = expand_array(*answered.value().at(0).get_if<DbusArray>());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(struct_fields(groups[0])->at(0), DbusValue(std::int32_t{5}));
  // No entry has id 31. The second value of the reply lists the unknown ids, and this one appears
  // once however often it was sent.
  auto unknown = call("AboutToShowGroup", {repeated_id(31, 4096)});
  ASSERT_TRUE(unknown.ok()) << unknown.error().to_text();
  EXPECT_EQ(unknown.value().at(1), array_value("i", {DbusValue(std::int32_t{31})}));
  EXPECT_FALSE(connection_->is_closed());
}

TEST(LauncherEntryOnBus, UpdateSeenByMonitor) {
  qor_testing::PrivateBus bus;
  auto connection = connect_session_bus();
  ASSERT_TRUE(connection.ok());
  // The monitor has to be listening before the signal is emitted, because a bus does not keep
  // signals for later subscribers.
  qor_testing::BusMonitor monitor({"interface='com.canonical.Unity.LauncherEntry'"});
  ASSERT_TRUE(emit_launcher_entry_update(connection.value(), "org.example.App.desktop",
                                         LauncherProps{3, std::nullopt, std::nullopt})
                  .ok());
  // urgent is the last key of the map, so once it shows up the entries before it have been
  // printed.
  std::string seen = monitor.wait_for(
      [](const std::string& text) { return text.find("urgent") != std::string::npos; });
  EXPECT_NE(seen.find("path=/com/canonical/unity/launcherentry/12195146876480731396; "
                      "interface=com.canonical.Unity.LauncherEntry; member=Update"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("string \"application://org.example.App.desktop\""), std::string::npos);
  // The spacing is dbus-monitor's own layout and is matched exactly. The count must be an int64,
  // and the absent progress and urgent values below still go out as 0 and false.
  EXPECT_NE(seen.find("string \"count\"\n         variant             int64 3"), std::string::npos)
      << seen;
  EXPECT_NE(seen.find("string \"count-visible\"\n         variant             boolean true"),
            std::string::npos);
  EXPECT_NE(seen.find("string \"progress\"\n         variant             double 0"),
            std::string::npos);
  EXPECT_NE(seen.find("string \"progress-visible\"\n         variant             boolean false"),
            std::string::npos);
  EXPECT_NE(seen.find("string \"urgent\"\n         variant             boolean false"),
            std::string::npos);
}

}  // namespace
}  // namespace qor_platform_linux::tray_objects_dbus_test
