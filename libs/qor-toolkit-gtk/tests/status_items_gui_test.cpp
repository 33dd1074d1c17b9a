// The application's tray items on a private bus: the registry follows the list, the menu and
// icon are built from the item, and host clicks come back to the main thread.
#include "shell/status_items.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "delivered_events.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/symbols.hpp"
#include "qor_platform_linux/dbus_session.hpp"
#include "qor_platform_linux/tray_objects.hpp"
#include "qor_testing/bus_monitor.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "shell/tray_icons.hpp"

namespace qor_toolkit_gtk::status_items_gui_test {
namespace {

namespace dbus = qor_platform_linux;
namespace menu = qor_core::menu;
using qor_core::MenuItem;
using qor_core::StatusItem;

// Checks tray items from menu layout to host click. The layout test calls the builder directly;
// the others run on a private bus, hand whole item lists to `start_tray_item` and look at what an
// outside client sees: names, properties, signals and replies. Clicks travel the other way, from
// the bus through the main loop to a delivered event, or are resolved directly to an outcome. The
// icon tests read the environment and asset directory prepared by the fixture. The fixture stops
// the items before its bus goes away.
MenuItem action(std::string label, qor_core::CommandId command) {
  menu::Action entry;
  entry.label = std::move(label);
  entry.command = command;
  return MenuItem{entry};
}

// Sets just the id, label and children. The other fields keep their defaults, so comparing whole
// items also catches an attribute that was set unexpectedly.
dbus::TrayMenuItem tray_entry(std::int32_t id, std::string label,
                              std::vector<dbus::TrayMenuItem> children = {}) {
  dbus::TrayMenuItem item;
  item.id = id;
  item.label = std::move(label);
  item.children = std::move(children);
  return item;
}

// An entry with nothing to run uses up its id but is left out. In the first case "Open" is 1,
// "Nothing" takes 2 and "Quit" becomes 3, so gaps in the ids are expected.
TEST(TrayMenuLayout, EntriesTakeIdsInPreOrderAndOnlyRunnableOnesAreShown) {
  menu::Action quit;
  quit.role = qor_core::MenuRole::Quit;
  menu::Action checked = std::get<menu::Action>(action("Wrap", 9).entry);
  // A value of false makes this a check entry that is off, which the layout shows as `Unchecked`.
  // Being disabled does not hide the entry or remove its action.
  checked.checked = false;
  checked.enabled = false;
  struct Case {
    std::string name;
    std::vector<MenuItem> entries;
    std::vector<dbus::TrayMenuItem> items;
    std::vector<MenuAction> actions;
  };
  dbus::TrayMenuItem wrap = tray_entry(2, "Wrap");
  wrap.enabled = false;
  wrap.toggle = dbus::TrayToggle::Unchecked;
  for (const Case& c : std::vector<Case>{
           {"command, nothing to run, quit",
            {action("Open", 7), action("Nothing", 0), MenuItem{quit}},
            {tray_entry(1, "Open"), tray_entry(3, "Quit")},
            {{1, MenuActionKind::RunCommand, 7}, {3, MenuActionKind::Quit, 0}}},
           {"a submenu first",
            {MenuItem{menu::Submenu{"More", {action("A", 1), action("B", 2)}, std::nullopt}}},
            {tray_entry(1, "More", {tray_entry(2, "A"), tray_entry(3, "B")})},
            {{2, MenuActionKind::RunCommand, 1}, {3, MenuActionKind::RunCommand, 2}}},
           {"separator and check entry",
            {MenuItem{menu::Separator{}}, MenuItem{checked}},
            {dbus::TrayMenuItem::separator_entry(1), wrap},
            {{2, MenuActionKind::RunCommand, 9}}},
       }) {
    // Ids start at 1 because 0 stands for the root of the menu in the dbusmenu protocol. The
    // counter and the action list are both filled by the call, so each case needs fresh ones.
    std::int32_t next_id = 1;
    std::vector<MenuAction> actions;
    EXPECT_EQ(build_tray_menu_layout(c.entries, next_id, actions), c.items) << c.name;
    // The actions form a flat list even for nested menus. A submenu's own entry has none, so
    // "More" with id 1 is absent while its children 2 and 3 are there.
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

// A 20 × 20 coloured square inside a 24 × 24 box, so a rendered icon has an opaque centre and a
// transparent margin.
constexpr std::string_view kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 "
    "24\"><rect x=\"2\" y=\"2\" width=\"20\" height=\"20\" fill=\"#3366cc\"/></svg>";

// Members are built before the constructor body and destroyed in reverse order. The bus is
// therefore up before any test code runs and is the first member to go, ahead of the environment
// and the asset directory.
class StatusItems : public ::testing::Test {
 protected:
  StatusItems() {
    // The two unset variables would otherwise let the surroundings of the test run influence the
    // items. The asset root points at the temporary directory that receives mark.svg.
    env_.unset("QOR_ICON_NAME").unset("SNAP").set("QOR_VECTOR_SVG_ROOT", assets_.path().string());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an icon is looked up.
    std::ofstream(assets_.path() / "mark.svg") << kSvg;
  }
  ~StatusItems() override {
    // The destructor body runs before the members are destroyed, so the items are stopped while
    // the bus is still there.
    start_tray_item({});
    // The style manager is shared by the whole process; without the reset a forced scheme would
    // carry over into the next test.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
    qor::reset_thread_state_for_tests();
  }

  // The tests rely on this menu's ids: 1 is "Open" with command 7, 2 is the entry without a
  // command, which is not shown, and 3 is "Quit". No activation command is set.
  static StatusItem item(std::string id) {
    StatusItem status;
    status.id = std::move(id);
    status.title = "Notes";
    status.tooltip = "Weaving";
    status.menu = {action("Open", 7), action("Nothing", 0), MenuItem{[] {
                     menu::Action quit;
                     quit.role = qor_core::MenuRole::Quit;
                     return quit;
                   }()}};
    return status;
  }

  // Calls the item from a separate process, as a tray host would, and returns the printed reply.
  // The call goes to the connection's unique name. A missing item gives a marker text, so a
  // comparison fails readably instead of following a null pointer.
  std::string gdbus(std::string_view id, std::string_view path, std::string_view method,
                    std::string_view args) {
    qor_platform_linux::TrayService* service = tray_item_service(id);
    if (service == nullptr) return "<no service>";
    return qor_testing::run_command(
               fmt::format("gdbus call --session --timeout 5 --dest {} --object-path {} --method "
                           "{} {}",
                           service->connection.unique_name(), path, method, args))
        .first;
  }

  qor_testing::TempDir assets_;
  qor_testing::ScopedEnv env_;
  std::optional<qor_testing::PrivateBus> bus_{std::in_place};
};

TEST_F(StatusItems, TheRegistryFollowsTheList) {
  StatusItem a = item("a");
  StatusItem b = item("b");
  start_tray_item(std::vector<StatusItem>{a, b});
  EXPECT_EQ(tray_item_ids(), (std::vector<std::string>{"a", "b"}));
  // The arguments ask for the children of the root 0, one level deep, with their labels alone. The
  // reply has ids 1 and 3, because 2 belongs to the entry without a command.
  std::string layout =
      gdbus("a", "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0 1 \"['label']\"");
  EXPECT_EQ(layout,
            "(uint32 1, (0, @a{sv} {}, [<(1, {'label': <'Open'>}, @av [])>, "
            "<(3, {'label': <'Quit'>}, @av [])>]))\n");
  EXPECT_EQ(
      gdbus("a", "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "'' ItemIsMenu"),
      "(<true>,)\n");

  // The names are copied now because the service of "a" will be gone when its name is checked
  // again.
  const std::string name_a = tray_item_service("a")->service_name;
  const std::string name_b = tray_item_service("b")->service_name;
  EXPECT_NE(name_a, name_b);
  // An independent connection asks the bus itself, so the test sees a release as other clients do
  // and not through the registry.
  auto observer = dbus::connect_session_bus();
  ASSERT_TRUE(observer.ok());
  EXPECT_TRUE(observer.value().name_has_owner(name_a));

  // Leaving "a" out of the list removes it. The item that stays must keep the name it already has,
  // which shows that it was not started anew.
  start_tray_item(std::vector<StatusItem>{b});
  EXPECT_EQ(tray_item_ids(), std::vector<std::string>{"b"});
  // The release may reach the bus after the call has returned, so the check is repeated while the
  // main loop runs.
  EXPECT_TRUE(qor_testing::pump_until([&] { return !observer.value().name_has_owner(name_a); }));
  EXPECT_TRUE(observer.value().name_has_owner(name_b));
  start_tray_item({});
  EXPECT_TRUE(tray_item_ids().empty());
  EXPECT_TRUE(qor_testing::pump_until([&] { return !observer.value().name_has_owner(name_b); }));
}

TEST_F(StatusItems, OnlyWhatChangedIsAnnounced) {
  StatusItem a = item("a");
  start_tray_item(std::vector<StatusItem>{a});
  // The lambda below follows this pointer without a check, so the test has to stop here if the
  // item did not start.
  ASSERT_NE(tray_item_service("a"), nullptr);
  // The monitor starts after the item does and listens to the two tray interfaces and to the
  // marker that divides the output into sections.
  qor_testing::BusMonitor monitor({"type='signal',interface='org.kde.StatusNotifierItem'",
                                   "type='signal',interface='com.canonical.dbusmenu'",
                                   "type='signal',interface='org.qor.Marker'"});
  auto marker_connection = dbus::connect_session_bus();
  ASSERT_TRUE(marker_connection.ok());
  int markers = 0;
  // The tray's signals since the previous marker, in order. A call on the item's connection
  // returns once the bus has handled everything sent before it; a marker signal sent after that
  // reaches the monitor behind the tray's signals.
  auto sent_until_marker = [&] {
    ++markers;
    (void)tray_item_service("a")->connection.name_has_owner("org.qor.Marker");
    (void)marker_connection.value().emit_signal("/m", "org.qor.Marker", "Mark", {});
    // The monitor's text keeps growing over the test, so the wait ends when it holds as many marks
    // as were sent in total, not just one.
    std::string text = monitor.wait_for([&](const std::string& out) {
      int seen = 0;
      for (std::size_t at = out.find("member=Mark\n"); at != std::string::npos;
           at = out.find("member=Mark\n", at + 1)) {
        ++seen;
      }
      return seen == markers;
    });
    std::vector<std::string> members;
    // Counts the marks gone by, so that signals are taken from the last section alone. On the
    // third call `markers` is 3, and lines count once two marks have passed and until the third.
    int passed = 0;
    std::size_t line_start = 0;
    while (line_start < text.size()) {
      std::size_t line_end = text.find('\n', line_start);
      if (line_end == std::string::npos) line_end = text.size();
      const std::string line = text.substr(line_start, line_end - line_start);
      line_start = line_end + 1;
      const std::size_t member = line.find("member=");
      if (member == std::string::npos) continue;
      // 7 is the length of "member=", and the signal's name is the rest of the line.
      const std::string name = line.substr(member + 7);
      if (name == "Mark") {
        ++passed;
      } else if (passed == markers - 1 &&
                 (line.find("interface=org.kde.StatusNotifierItem;") != std::string::npos ||
                  line.find("interface=com.canonical.dbusmenu;") != std::string::npos)) {
        members.push_back(name);
      }
    }
    return members;
  };

  // Handing over an equal list must send nothing at all.
  start_tray_item(std::vector<StatusItem>{a});
  EXPECT_TRUE(sent_until_marker().empty());

  a.tooltip = "Still weaving";
  start_tray_item(std::vector<StatusItem>{a});
  EXPECT_EQ(sent_until_marker(), std::vector<std::string>{"NewToolTip"});

  // A new activation command sends nothing, but the next primary click runs it.
  int runs = 0;
  a.activate = qor_core::register_menu_handler(qor::share_fn<void()>([&] { ++runs; }));
  start_tray_item(std::vector<StatusItem>{a});
  EXPECT_TRUE(sent_until_marker().empty());
  // The event is passed in directly rather than over the bus, so the handler has run by the time
  // the call returns and no main loop is needed.
  handle_tray_event("a", dbus::TrayEvent{dbus::tray_event::Activate{1, 1}});
  EXPECT_EQ(runs, 1);

  a.menu.push_back(action("Close", 8));
  a.title = "Notes 2";
  start_tray_item(std::vector<StatusItem>{a});
  // The order counts too: the layout change goes out before the title. The tooltip is unchanged
  // and is not announced again.
  EXPECT_EQ(sent_until_marker(), (std::vector<std::string>{"LayoutUpdated", "NewTitle"}));

  // An empty title shows the tooltip.
  a.title.clear();
  start_tray_item(std::vector<StatusItem>{a});
  EXPECT_EQ(sent_until_marker(), std::vector<std::string>{"NewTitle"});
  EXPECT_EQ(gdbus("a", "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "'' Title"),
            "(<'Still weaving'>,)\n");
}

TEST_F(StatusItems, HostClicksComeBackToTheMainThread) {
  auto delivered = capture_delivered_events();
  StatusItem a = item("a");
  start_tray_item(std::vector<StatusItem>{a});
  // Id 1 is "Open". The empty reply only confirms that the call was accepted; the event arrives
  // when the main loop runs, which is why the next line waits for it.
  EXPECT_EQ(gdbus("a", "/MenuBar", "com.canonical.dbusmenu.Event", "1 clicked \"<''>\" 0"), "()\n");
  ASSERT_TRUE(qor_testing::pump_until([&] { return !delivered->empty(); }));
  ASSERT_EQ(delivered->size(), 1u);
  // The event does not carry a menu id here but the largest 64-bit number in the place of the
  // node.
  EXPECT_EQ(delivered->at(0).first, ~std::uint64_t{0});
  EXPECT_EQ(delivered->at(0).second.kind(), qor_core::EventKind::MenuActivated);
  const auto* activated = delivered->at(0).second.get_if<qor_core::TreeEvent::MenuActivated>();
  ASSERT_NE(activated, nullptr);
  EXPECT_EQ(activated->command, 7u);

  namespace ev = dbus::tray_event;
  // Resolving tells what an event would do without doing it, so "Quit" can be checked without
  // ending the test program.
  EXPECT_EQ(resolve_tray_event("a", dbus::TrayEvent{ev::MenuItem{3}}),
            (TrayOutcome{TrayOutcomeKind::Quit, 0}));
  // None of these leads anywhere: id 2 is the entry without a command, and the item has no
  // activation command for a primary click to run.
  for (const dbus::TrayEvent& nothing :
       {dbus::TrayEvent{ev::MenuItem{2}}, dbus::TrayEvent{ev::Activate{0, 0}},
        dbus::TrayEvent{ev::SecondaryActivate{0, 0}}, dbus::TrayEvent{ev::ContextMenu{0, 0}},
        dbus::TrayEvent{ev::Scroll{3, false}}}) {
    EXPECT_EQ(resolve_tray_event("a", nothing), std::nullopt) << dbus::tray_event_text(nothing);
  }
  // An event can name an item that is not in the registry; it resolves to nothing, although id 1
  // would exist in a running item.
  EXPECT_EQ(resolve_tray_event("gone", dbus::TrayEvent{ev::MenuItem{1}}), std::nullopt);
}

TEST_F(StatusItems, AnItemWhoseConnectionClosedIsStartedAgain) {
  StatusItem a = item("a");
  start_tray_item(std::vector<StatusItem>{a});
  ASSERT_NE(tray_item_service("a"), nullptr);
  // The bus goes away under the item; the next call finds its connection closed.
  bus_.reset();
  ASSERT_TRUE(
      qor_testing::pump_until([] { return tray_item_service("a")->connection.is_closed(); }));
  bus_.emplace();
  // The list is the same as before, which would normally change nothing. The closed connection is
  // what makes the item start again, now on the new bus.
  start_tray_item(std::vector<StatusItem>{a});
  ASSERT_NE(tray_item_service("a"), nullptr);
  EXPECT_FALSE(tray_item_service("a")->connection.is_closed());
  EXPECT_EQ(gdbus("a", "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", "'' Id"),
            "(<'a'>,)\n");
}

TEST_F(StatusItems, IconsComeFromTheEnvironmentAssetsAndSymbols) {
  StatusItem plain = item("plain");
  TrayIcon none = tray_icon_name(plain);
  EXPECT_EQ(none.name, "");
  EXPECT_TRUE(none.pixmaps.empty());
  // The variable is read at each lookup, so setting it between two calls takes effect.
  env_.set("QOR_ICON_NAME", "notes-icon");
  EXPECT_EQ(tray_icon_name(plain).name, "notes-icon");

  StatusItem named = item("named");
  named.icon = qor_core::status_icon::Named{"mark"};
  TrayIcon asset = tray_icon_name(named);
  EXPECT_EQ(asset.name, "");  // a named image goes out as pixmaps only
  std::vector<std::int32_t> widths;
  for (const dbus::TrayPixmap& pixmap : asset.pixmaps) {
    widths.push_back(pixmap.width);
    EXPECT_EQ(pixmap.width, pixmap.height);
    EXPECT_TRUE(pixmap.is_valid());
  }
  // The one drawing is rendered once for each size, smallest first, and each result is square.
  EXPECT_EQ(widths, (std::vector<std::int32_t>{16, 22, 32, 48}));

  named.icon = qor_core::status_icon::Named{"missing"};
  // An asset that cannot be found falls back to the icon name from the environment, without
  // pixmaps.
  EXPECT_EQ(tray_icon_name(named).name, "notes-icon");
  EXPECT_TRUE(tray_icon_name(named).pixmaps.empty());

  StatusItem symbol = item("symbol");
  symbol.icon = qor_core::status_icon::Symbol{static_cast<std::uint8_t>(qor_core::Symbol::Add)};
  EXPECT_EQ(tray_icon_name(symbol).pixmaps.size(), 4u);
}

TEST_F(StatusItems, SymbolicIconsTakeTheStylesGrey) {
  StatusItem named = item("named");
  named.icon = qor_core::status_icon::Named{"mark"};
  named.symbolic = true;
  // Dark style turns the icon white, 255 in each channel, and light style nearly black, 26.
  for (auto [scheme, grey] : {std::pair{ADW_COLOR_SCHEME_FORCE_DARK, 255u},
                              std::pair{ADW_COLOR_SCHEME_FORCE_LIGHT, 26u}}) {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
    TrayIcon icon = tray_icon_name(named);
    ASSERT_FALSE(icon.pixmaps.empty());
    bool opaque_seen = false;
    for (std::uint32_t pixel : icon.pixmaps.front().pixels) {
      // A pixel holds alpha in its top byte, then red, green and blue. Even fully transparent
      // pixels must carry the grey, so the shape lies in the alpha alone.
      EXPECT_EQ((pixel >> 16) & 0xffu, grey);
      EXPECT_EQ((pixel >> 8) & 0xffu, grey);
      EXPECT_EQ(pixel & 0xffu, grey);
      opaque_seen = opaque_seen || (pixel >> 24) == 0xffu;
    }
    // Without an opaque pixel the colour checks would also pass on an icon that shows nothing.
    EXPECT_TRUE(opaque_seen);  // alpha kept
  }
  // Without the flag the asset keeps its colour.
  named.symbolic = false;
  const dbus::TrayPixmap coloured = tray_icon_name(named).pixmaps.front();
  // This is row 8, column 8 of the smallest pixmap, 16 pixels wide. Scaled by 16/24 the square
  // reaches from about 1.3 to 14.7, so the pixel lies well inside it and is fully opaque.
  EXPECT_EQ(coloured.pixels[8 * 16 + 8], 0xff3366ccu);
}

}  // namespace
}  // namespace qor_toolkit_gtk::status_items_gui_test
