// The tray item and menu objects, called directly as the reader thread would call them.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fake_bus.hpp"
#include "qor_platform_linux/tray_objects.hpp"

namespace qor_platform_linux::tray_objects_test {
namespace {

using test_support::FakeBus;

// Calls the tray item and menu handlers directly and compares their replies, errors and events
// with exact values. The fixture connects to a FakeBus because an IncomingCall carries a
// connection; item() and menu() build such a call and pass it with shared_ to the matching
// handler. The reply is the return value, and events are appended to events_ before the handler
// returns, so the tests check both without waiting or locking. values() and error_of() then unpack
// the reply into something comparable. The tests without the fixture cover the plain functions for
// pixmaps, texts and menu properties.
constexpr std::string_view kProperties = "org.freedesktop.DBus.Properties";
constexpr std::string_view kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// Keeps the type at int32. The handlers check the argument types, and an unsigned value in its
// place is refused.
DbusValue i32(std::int32_t value) { return DbusValue(value); }
DbusValue text(std::string_view value) { return string_value(value); }

// Fields not set here keep their defaults: the entry is enabled, visible and has no toggle.
TrayMenuItem entry(std::int32_t id, std::string label, std::vector<TrayMenuItem> children = {}) {
  TrayMenuItem item;
  item.id = id;
  item.label = std::move(label);
  item.children = std::move(children);
  return item;
}

// 1 "File" { 2 "Open", 3 separator, 4 "Auto_save" (unchecked) }, 5 "Quit", 6 "Off" (disabled).
std::vector<TrayMenuItem> sample_menu() {
  // The menu is built afresh on each call, so tests also use it for expected values and pick
  // entries by position: [0].children[2] is "Auto_save" and [1] is "Quit". A change of order or
  // ids here must be carried over to them.
  TrayMenuItem autosave = entry(4, "Auto_save");
  autosave.toggle = TrayToggle::Unchecked;
  TrayMenuItem separator = TrayMenuItem::separator_entry(3);
  separator.toggle = TrayToggle::Checked;  // never reported for a separator
  TrayMenuItem off = entry(6, "Off");
  off.enabled = false;
  return {entry(1, "File", {entry(2, "Open"), separator, autosave}), entry(5, "Quit"), off};
}

class TrayObjects : public ::testing::Test {
 protected:
  // connect() joins the bus thread before it returns, so the handshake is over and the bus side is
  // idle when the tests start. The callback touches events_ when a handler is called, which is
  // after the whole fixture has been built.
  TrayObjects()
      : connection_(bus_.connect()),
        shared_(initial_state(), [this](const TrayEvent& event) { events_.push_back(event); }) {}

  // Static, because it runs while the fixture is still being constructed. The revision of 7 is
  // recognisable in replies: GetLayout must return it, and an update that adds one must give 8.
  // Category and status are left at their defaults.
  static TrayState initial_state() {
    TrayState state;
    state.id = "notes";
    state.title = "Notes";
    state.icon_name = "notes-symbolic";
    state.item_is_menu = true;
    state.menu = sample_menu();
    state.revision = 7;
    return state;
  }

  // An empty interface stands for a call that names none, which D-Bus allows. The string views are
  // copied into strings, so the call owns its text.
  IncomingCall call(std::string_view path, std::optional<std::string_view> interface,
                    std::string_view member, std::vector<DbusValue> args = {}) {
    return IncomingCall{
        std::string(path),    std::string(member),
        std::move(args),      interface ? std::optional<std::string>(*interface) : std::nullopt,
        std::string(":1.99"), connection_};
  }
  ObjectReply item(std::optional<std::string_view> interface, std::string_view member,
                   std::vector<DbusValue> args = {}) {
    return handle_status_notifier_item(
        shared_, call(kStatusNotifierItemPath, interface, member, std::move(args)));
  }
  // The interface comes last and defaults to the menu's own, so the property tests can pass
  // kProperties and still go through the same handler.
  ObjectReply menu(std::string_view member, std::vector<DbusValue> args = {},
                   std::optional<std::string_view> interface = kDbusMenuInterface) {
    return handle_dbusmenu(shared_, call(kMenuBarPath, interface, member, std::move(args)));
  }

  // The order of these members matters: connection_ is initialised from bus_, and members are
  // initialised in the order they are declared.
  FakeBus bus_;
  DbusConnection connection_;
  TrayShared shared_;
  // Filled by the callback given to shared_. Tests that loop over cases clear it before each one,
  // so that events from one row do not count for the next.
  std::vector<TrayEvent> events_;
};

// An error reply turns into a marker value that no test expects, so a comparison fails with
// readable output instead of throwing. error_of() does the same the other way round.
std::vector<DbusValue> values(const ObjectReply& reply) {
  const auto* got = std::get_if<std::vector<DbusValue>>(&reply);
  return got != nullptr ? *got : std::vector<DbusValue>{string_value("<error reply>")};
}
ErrorReply error_of(const ObjectReply& reply) {
  const auto* got = std::get_if<ErrorReply>(&reply);
  return got != nullptr ? *got : ErrorReply{"<values>", ""};
}

// The names of an "a{sv}" map, in order.
std::vector<std::string> map_names(const DbusValue& map) {
  // expand_array gives the entries as separate values whether the array holds them that way or
  // packed, so this does not depend on how the handler built the map.
  std::vector<std::string> names;
  for (const DbusValue& item : expand_array(*map.get_if<DbusArray>())) {
    names.push_back(std::string(*value_as_str(*item.get_if<DbusDictEntry>()->key)));
  }
  return names;
}
// Returns the first entry with that name, without its variant wrapping, or nullopt. A missing name
// therefore fails the comparison and never reads past the map.
std::optional<DbusValue> map_value(const DbusValue& map, std::string_view name) {
  for (const DbusValue& item : expand_array(*map.get_if<DbusArray>())) {
    const auto* pair = item.get_if<DbusDictEntry>();
    if (value_as_str(*pair->key) == name) return strip_variants(*pair->value);
  }
  return std::nullopt;
}

TEST_F(TrayObjects, GetAllListsTheSixteenPropertiesInOrder) {
  std::vector<DbusValue> all = values(item(kProperties, "GetAll", {text("")}));
  // Has to be fatal: the lines below index all[0].
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(map_names(all[0]),
            (std::vector<std::string>{
                "Category", "Id", "Title", "Status", "WindowId", "IconName", "IconThemePath",
                "IconPixmap", "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"}));
  // initial_state() sets no category, so this is the default one.
  EXPECT_EQ(map_value(all[0], "Category"), text("ApplicationStatus"));
  EXPECT_EQ(map_value(all[0], "ItemIsMenu"), DbusValue(true));
  // Its own interface named, the same; another interface, an empty map and no error.
  EXPECT_EQ(values(item(kProperties, "GetAll", {text("org.kde.StatusNotifierItem")})), all);
  EXPECT_EQ(values(item(kProperties, "GetAll", {text("org.other")})),
            (std::vector<DbusValue>{property_map({})}));
  EXPECT_EQ(error_of(item(kProperties, "GetAll", {i32(1)})),
            (ErrorReply{std::string(kInvalidArgs), "argument 0 must be a string"}));
}

TEST_F(TrayObjects, GetAnswersOnePropertyOrAnError) {
  struct Case {
    std::vector<DbusValue> args;
    ObjectReply expected;
  };
  const std::string read_only = "org.freedesktop.DBus.Error.PropertyReadOnly";
  // Extra arguments are ignored, as the 9 after "Title" shows, but the first two must be plain
  // strings: a name wrapped in a variant is refused. Property names are case-sensitive, so
  // "status" is unknown although "Status" exists. The interface may be empty or the item's own.
  for (const Case& c : std::vector<Case>{
           {{text(""), text("WindowId")}, std::vector<DbusValue>{variant_value(i32(0))}},
           {{text(""), text("Menu")},
            std::vector<DbusValue>{variant_value(object_path_value("/MenuBar"))}},
           {{text("org.kde.StatusNotifierItem"), text("Title"), i32(9)},
            std::vector<DbusValue>{variant_value(text("Notes"))}},
           // An empty tooltip shows the title.
           {{text(""), text("ToolTip")},
            std::vector<DbusValue>{variant_value(
                struct_value({text(""), array_value("(iiay)", {}), text("Notes"), text("")}))}},
           {{text("org.other"), text("Id")}, unknown_property_error("Id")},
           {{text(""), text("status")}, unknown_property_error("status")},
           {{i32(0), text("Id")}, error_reply(kInvalidArgs, "argument 0 must be a string")},
           {{text("")}, error_reply(kInvalidArgs, "argument 1 must be a string")},
           {{text(""), variant_value(text("Id"))},
            error_reply(kInvalidArgs, "argument 1 must be a string")},
       }) {
    EXPECT_EQ(item(kProperties, "Get", c.args), c.expected) << value_signature(c.args.back());
  }
  // With no arguments at all the answer is still "read-only", so the refusal comes before the
  // arguments are looked at.
  EXPECT_EQ(error_of(item(kProperties, "Set", {})),
            (ErrorReply{read_only, "properties are read-only"}));
  EXPECT_EQ(error_of(item(kProperties, "Set", {text(""), text("Id"), variant_value(text("x"))})),
            (ErrorReply{read_only, "properties are read-only"}));
}

TEST_F(TrayObjects, ClicksAndScrollsBecomeEventsOnlyWithTheirExactArguments) {
  using namespace tray_event;
  struct Case {
    std::optional<std::string_view> interface;
    std::string member;
    std::vector<DbusValue> args;
    std::optional<TrayEvent> event;   // none: no event
    std::optional<ErrorReply> error;  // none: an empty reply
  };
  const ErrorReply expected_ii{std::string(kInvalidArgs), "expected (ii)"};
  const ErrorReply expected_is{std::string(kInvalidArgs), "expected (is)"};
  const std::string_view sni = kStatusNotifierItemInterface;
  // The types must match exactly: unsigned numbers, a variant around a number and an object path
  // in place of a string are refused, and so is a third number. A call without an interface is
  // taken as the item's. ProvideXdgActivationToken is answered with an empty reply even with an
  // odd extra argument, and gives no event.
  for (const Case& c : std::vector<Case>{
           {sni, "Activate", {i32(10), i32(20)}, TrayEvent{Activate{10, 20}}, {}},
           {std::nullopt, "Activate", {i32(1), i32(2)}, TrayEvent{Activate{1, 2}}, {}},
           {sni, "SecondaryActivate", {i32(3), i32(4)}, TrayEvent{SecondaryActivate{3, 4}}, {}},
           {sni, "ContextMenu", {i32(5), i32(6)}, TrayEvent{ContextMenu{5, 6}}, {}},
           {sni, "Activate", {i32(1), i32(2), i32(3)}, {}, expected_ii},
           {sni,
            "Activate",
            {DbusValue(std::uint32_t{1}), DbusValue(std::uint32_t{2})},
            {},
            expected_ii},
           {sni, "ContextMenu", {variant_value(i32(1)), i32(2)}, {}, expected_ii},
           {sni, "Scroll", {i32(5), text("HORIZONTAL")}, TrayEvent{Scroll{5, true}}, {}},
           {sni, "Scroll", {i32(5), text("horizontally")}, TrayEvent{Scroll{5, false}}, {}},
           {sni, "Scroll", {i32(-2), text("vertical")}, TrayEvent{Scroll{-2, false}}, {}},
           {sni, "Scroll", {i32(5)}, {}, expected_is},
           {sni, "Scroll", {i32(5), object_path_value("/h")}, {}, expected_is},
           {sni, "ProvideXdgActivationToken", {text("token"), i32(1)}, {}, {}},
       }) {
    events_.clear();
    ObjectReply reply = item(c.interface, c.member, c.args);
    // The reply and the events are checked separately, so a refused call that still sent an event
    // would be caught.
    if (c.error) {
      EXPECT_EQ(error_of(reply), *c.error) << c.member;
    } else {
      EXPECT_EQ(values(reply), std::vector<DbusValue>{}) << c.member;
    }
    if (c.event) {
      EXPECT_EQ(events_, std::vector<TrayEvent>{*c.event}) << c.member;
    } else {
      EXPECT_TRUE(events_.empty()) << c.member;
    }
  }
}

TEST_F(TrayObjects, UnknownMembersAndIntrospection) {
  EXPECT_EQ(error_of(item(kStatusNotifierItemInterface, "Nope")),
            (ErrorReply{"org.freedesktop.DBus.Error.UnknownMethod",
                        "no method org.kde.StatusNotifierItem.Nope on /StatusNotifierItem"}));
  // That member belongs to the standard self-description interface, not to the item's.
  EXPECT_EQ(error_of(item(kStatusNotifierItemInterface, "Introspect")).name,
            "org.freedesktop.DBus.Error.UnknownMethod");
  // Activate exists, but a call that names another interface must not reach it, even with valid
  // arguments.
  EXPECT_EQ(error_of(item("org.other", "Activate", {i32(1), i32(2)})).message,
            "no method org.other.Activate on /StatusNotifierItem");
  EXPECT_EQ(error_of(item(kProperties, "Nope", {})).name,
            "org.freedesktop.DBus.Error.UnknownMethod");
  // When the call names no interface, the message puts a star in its place.
  EXPECT_EQ(error_of(item(std::nullopt, "Nope")).message,
            "no method *.Nope on /StatusNotifierItem");

  // Introspect is answered both with its standard interface and with none, and the document must
  // be the same kind in both cases.
  for (auto interface : {std::optional<std::string_view>{},
                         std::optional<std::string_view>{"org.freedesktop.DBus.Introspectable"}}) {
    std::vector<DbusValue> xml = values(item(interface, "Introspect"));
    ASSERT_EQ(xml.size(), 1u);
    std::string document(*value_as_str(xml[0]));
    // The pattern runs across the line break, so Category must be the first property right after
    // the opening tag.
    EXPECT_NE(document.find(" <interface name=\"org.kde.StatusNotifierItem\">\n  <property "
                            "name=\"Category\" type=\"s\" access=\"read\"/>\n"),
              std::string::npos);
    EXPECT_NE(document.find("  <signal name=\"NewStatus\"><arg name=\"status\" "
                            "type=\"s\"/></signal>\n </interface>\n"),
              std::string::npos);
    // The item answers this method but does not list it in its description.
    EXPECT_EQ(document.find("ProvideXdgActivationToken"), std::string::npos);
    EXPECT_TRUE(document.ends_with(" </interface>\n</node>\n"));
  }
  EXPECT_NE(
      std::get<std::string>(
          values(handle_dbusmenu(shared_, call(kMenuBarPath, std::nullopt, "Introspect")))[0].data)
          .find("<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/>"
                "<arg type=\"i\" name=\"parent\"/></signal>"),
      std::string::npos);
}

TEST(TrayPixmaps, RgbaBecomesArgbAndInvalidSizesAreRefused) {
  // Red 11, green 22, blue 33 and alpha 44 become the number 0x44112233. On the wire its highest
  // byte goes first, which gives 44 11 22 33 whatever the byte order of the machine.
  const std::vector<std::uint8_t> one = {0x11, 0x22, 0x33, 0x44};
  auto pixmap = rgba_to_argb32_pixmap(1, 1, one);
  ASSERT_TRUE(pixmap.has_value());
  EXPECT_EQ(pixmap->pixels, std::vector<std::uint32_t>{0x44112233u});
  auto wire = pixmap_value(*pixmap);
  ASSERT_TRUE(wire.has_value());
  const std::vector<std::uint8_t> argb = {0x44, 0x11, 0x22, 0x33};
  EXPECT_EQ(*wire, struct_value({i32(1), i32(1), byte_array_value(argb)}));

  // 0 × 5 pixels need no bytes, and none are given, so this counts as a valid pixmap with nothing
  // in it.
  auto empty = rgba_to_argb32_pixmap(0, 5, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->is_valid());
  EXPECT_TRUE(empty->pixels.empty());

  // 65536 × 65536 × 4 is 0 modulo 2^32: no bytes must not pass for it.
  EXPECT_FALSE(rgba_to_argb32_pixmap(65536, 65536, {}).has_value());
  EXPECT_FALSE(rgba_to_argb32_pixmap(-1, 1, one).has_value());
  EXPECT_FALSE(rgba_to_argb32_pixmap(1, -1, one).has_value());
  // 1 × 2 pixels need 8 bytes and only 4 are given. Negative sizes, above, are refused whatever
  // the data.
  EXPECT_FALSE(rgba_to_argb32_pixmap(1, 2, one).has_value());
  // 2 × 2 needs four pixels and the record holds three. The check is repeated when the wire value
  // is built, because a TrayPixmap can be filled in by hand without going through
  // rgba_to_argb32_pixmap.
  EXPECT_FALSE(pixmap_value(TrayPixmap{{1, 2, 3}, 2, 2}).has_value());
}

TEST_F(TrayObjects, IconPixmapLeavesOutInvalidPixmaps) {
  // The handler reads the current state on each call, so the Get below sees the new pixmaps at
  // once, without a new revision.
  shared_.update([](TrayState& state) {
    state.icon_pixmaps = {TrayPixmap{{1, 2, 3}, 2, 2}, TrayPixmap{{0xff000000u}, 1, 1}};
    return true;
  });
  std::vector<DbusValue> got = values(item(kProperties, "Get", {text(""), text("IconPixmap")}));
  const std::vector<std::uint8_t> black = {0xff, 0, 0, 0};
  EXPECT_EQ(got, (std::vector<DbusValue>{variant_value(array_value(
                     "(iiay)", {struct_value({i32(1), i32(1), byte_array_value(black)})}))}));
}

TEST(TrayRecords, OrientationAndEventTexts) {
  // Case does not matter but the whole word does: one letter more or one less is not horizontal,
  // and neither is an empty string.
  for (auto [orientation, horizontal] :
       std::vector<std::pair<std::string_view, bool>>{{"horizontal", true},
                                                      {"HoRiZoNtAl", true},
                                                      {"horizontally", false},
                                                      {"horizonta", false},
                                                      {"vertical", false},
                                                      {"", false}}) {
    EXPECT_EQ(is_horizontal(orientation), horizontal) << orientation;
  }
  using namespace tray_event;
  EXPECT_EQ(tray_event_text(TrayEvent{Activate{10, 20}}), "Activate { x: 10, y: 20 }");
  EXPECT_EQ(tray_event_text(TrayEvent{Scroll{5, true}}), "Scroll { delta: 5, horizontal: true }");
  EXPECT_EQ(tray_event_text(TrayEvent{MenuItem{3}}), "MenuItem { id: 3 }");
  // A number cast to the enum without a name of its own gives an empty text, here and for the
  // category below.
  EXPECT_EQ(tray_status_text(static_cast<TrayStatus>(3)), "");
  EXPECT_EQ(tray_category_text(static_cast<TrayCategory>(4)), "");
}

// ---- The menu object -------------------------------------------------------------------------

DbusValue names(std::vector<std::string> list) { return array_value("s", string_values(list)); }

TEST_F(TrayObjects, GetLayoutServesTheTreeToTheAskedDepth) {
  const DbusValue submenu = text("submenu");
  // Builds the expected form of one entry: its id, its property map and its children, each child
  // wrapped in a variant as the layout signature (ia{sv}av) requires.
  auto node = [](std::int32_t id, std::vector<PropertyPair> pairs, std::vector<DbusValue> kids) {
    return struct_value({i32(id), property_map(pairs), array_value("v", layout_children(kids))});
  };
  // At depth 0 the children are left out, yet children-display stays, so a reader knows that there
  // is something to ask for. The 7 is the revision from initial_state().
  const std::vector<DbusValue> root_only = {DbusValue(std::uint32_t{7}),
                                            node(0, {{"children-display", submenu}}, {})};
  EXPECT_EQ(values(menu("GetLayout", {i32(0), i32(0), names({})})), root_only);

  // A depth of -1 means no limit, so the three entries below "File" must be there too.
  std::vector<DbusValue> whole = values(menu("GetLayout", {i32(0), i32(-1), names({})}));
  ASSERT_EQ(whole.size(), 2u);
  const auto& file = strip_variants(struct_fields(whole[1])->at(2).get_if<DbusArray>()->items[0]);
  EXPECT_EQ(struct_fields(file)->at(0), i32(1));
  EXPECT_EQ(struct_fields(file)->at(2).get_if<DbusArray>()->items.size(), 3u);

  // Depth 1 stops after the top entries: "File" is listed, but its own list of children is empty.
  std::vector<DbusValue> top = values(menu("GetLayout", {i32(0), i32(1), names({})}));
  ASSERT_EQ(top.size(), 2u);
  const auto& top_items = struct_fields(top[1])->at(2).get_if<DbusArray>()->items;
  ASSERT_EQ(top_items.size(), 3u);
  EXPECT_TRUE(
      struct_fields(strip_variants(top_items[0]))->at(2).get_if<DbusArray>()->items.empty());

  // Only label asked for: the separator's map is empty; the doubled underscore is kept.
  std::vector<DbusValue> labels = values(menu("GetLayout", {i32(1), i32(1), names({"label"})}));
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1], node(1, {{"label", text("File")}},
                            {node(2, {{"label", text("Open")}}, {}), node(3, {}, {}),
                             node(4, {{"label", text("Auto__save")}}, {})}));

  // Asking for an entry other than the root makes that entry the top of the reply. The separator
  // has a toggle set in sample_menu(), and it must not appear here.
  EXPECT_EQ(values(menu("GetLayout", {i32(3), i32(0), names({})}))[1],
            node(3, {{"type", text("separator")}, {"visible", DbusValue(true)}}, {}));
  EXPECT_EQ(error_of(menu("GetLayout", {i32(999), i32(0), names({})})),
            (ErrorReply{std::string(kInvalidArgs), "no menu entry 999"}));
  // One row lacks the list of names, one has an unsigned depth and one wraps the id in a variant.
  // Each gives the same error, which names the signature that was expected.
  for (const auto& args :
       std::vector<std::vector<DbusValue>>{{i32(0), i32(0)},
                                           {i32(0), DbusValue(std::uint32_t{0}), names({})},
                                           {variant_value(i32(0)), i32(0), names({})}}) {
    EXPECT_EQ(error_of(menu("GetLayout", args)),
              (ErrorReply{std::string(kInvalidArgs), "expected (iias)"}));
  }
}

TEST(TrayMenuProperties, EntriesReportTheirKindInOrder) {
  TrayMenuItem unchecked;
  unchecked.id = 1;
  unchecked.label = "a_b";
  unchecked.toggle = TrayToggle::Unchecked;
  // Comparing vectors pins the order as well as the values. An underscore in a label is doubled,
  // because menus of this protocol read a single one as the mark of the access key. An entry
  // without a toggle would have neither of the two toggle properties.
  EXPECT_EQ(menu_item_properties(unchecked),
            (std::vector<PropertyPair>{{"label", string_value("a__b")},
                                       {"enabled", DbusValue(true)},
                                       {"visible", DbusValue(true)},
                                       {"toggle-type", string_value("checkmark")},
                                       {"toggle-state", DbusValue(std::int32_t{0})}}));
  // Having children adds children-display at the end and takes nothing away, so an entry can have
  // a toggle and a submenu at once. Checked gives state 1 where unchecked gave 0.
  TrayMenuItem checked_submenu = unchecked;
  checked_submenu.toggle = TrayToggle::Checked;
  checked_submenu.enabled = false;
  checked_submenu.children = {TrayMenuItem::separator_entry(2)};
  EXPECT_EQ(menu_item_properties(checked_submenu),
            (std::vector<PropertyPair>{{"label", string_value("a__b")},
                                       {"enabled", DbusValue(false)},
                                       {"visible", DbusValue(true)},
                                       {"toggle-type", string_value("checkmark")},
                                       {"toggle-state", DbusValue(std::int32_t{1})},
                                       {"children-display", string_value("submenu")}}));
  // For a separator the label, the enabled flag and the toggle are dropped, and just its type and
  // visibility remain.
  TrayMenuItem separator = TrayMenuItem::separator_entry(3);
  separator.toggle = TrayToggle::Checked;
  separator.visible = false;
  EXPECT_EQ(menu_item_properties(separator),
            (std::vector<PropertyPair>{{"type", string_value("separator")},
                                       {"visible", DbusValue(false)}}));
}

TEST_F(TrayObjects, EventsReachTheProgramOnlyForClicksOnEnabledEntries) {
  struct Case {
    std::int32_t id;
    std::string event_id;
    bool dispatched;
    bool known;
  };
  // A click that leads to nothing is no error: the disabled entry, the separator and the root
  // answer with an empty reply, as does an event other than "clicked". Only an id that is not in
  // the menu is refused. Entry 2 lies inside "File", so the search has to go below the top level.
  for (const Case& c : std::vector<Case>{{5, "clicked", true, true},
                                         {2, "clicked", true, true},
                                         {5, "hovered", false, true},
                                         {6, "clicked", false, true},  // disabled
                                         {3, "clicked", false, true},  // separator
                                         {0, "clicked", false, true},  // the root
                                         {42, "clicked", false, false}}) {
    events_.clear();
    ObjectReply reply =
        menu("Event", {i32(c.id), text(c.event_id), variant_value(text("")), DbusValue(0u)});
    if (c.known) {
      EXPECT_EQ(values(reply), std::vector<DbusValue>{}) << c.id;
    } else {
      EXPECT_EQ(error_of(reply).message, fmt::format("no menu entry {}", c.id));
    }
    const std::vector<TrayEvent> expected =
        c.dispatched ? std::vector<TrayEvent>{TrayEvent{tray_event::MenuItem{c.id}}}
                     : std::vector<TrayEvent>{};
    EXPECT_EQ(events_, expected) << c.id << " " << c.event_id;
  }
  EXPECT_EQ(error_of(menu("Event", {i32(5)})).message, "expected (isvu)");
  EXPECT_EQ(error_of(menu("Event", {text("5"), text("clicked")})).message, "expected (isvu)");

  // A group: the known entry is clicked, the unknown id is reported, odd shapes skipped.
  events_.clear();
  // Id 5 gives an event and 77 goes into the reply. The struct with one field and the bare string
  // are neither reported as unknown ids nor allowed to stop the rest.
  std::vector<DbusValue> group = {
      struct_value({i32(5), text("clicked"), variant_value(i32(0)), DbusValue(0u)}),
      struct_value({i32(77), text("clicked"), variant_value(i32(0)), DbusValue(0u)}),
      struct_value({i32(2)}),
      text("odd"),
  };
  EXPECT_EQ(values(menu("EventGroup", {array_value("v", group)})),
            (std::vector<DbusValue>{array_value("i", {i32(77)})}));
  EXPECT_EQ(events_, (std::vector<TrayEvent>{TrayEvent{tray_event::MenuItem{5}}}));
}

TEST_F(TrayObjects, GroupPropertiesPropertyAndAboutToShow) {
  // An empty list of ids stands for every entry. The order is that of the tree, with children
  // right after their parent, and the root, id 0, is not included.
  std::vector<DbusValue> all =
      values(menu("GetGroupProperties", {array_value("i", {}), names({})}));
  ASSERT_EQ(all.size(), 1u);
  std::vector<std::int32_t> ids;
  for (const DbusValue& group : all[0].get_if<DbusArray>()->items) {
    ids.push_back(*struct_fields(group)->at(0).get_if<std::int32_t>());
  }
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

  // The ids arrive packed from the wire; a root and an unknown id give the root alone.
  std::vector<DbusValue> root =
      values(menu("GetGroupProperties", {array_value("i", {i32(0), i32(55)}), names({})}));
  // The empty list of names passed to group_properties means no filter, so the root comes with the
  // properties it has. Id 55 leaves no trace in the reply.
  EXPECT_EQ(root,
            (std::vector<DbusValue>{array_value(
                "(ia{sv})",
                group_properties(std::vector<PropertyGroup>{{0, menu_root_properties()}}, {}))}));
  // No arguments at all: every entry.
  EXPECT_EQ(values(menu("GetGroupProperties", {})), all);

  EXPECT_EQ(values(menu("GetProperty", {i32(0), text("children-display")})),
            (std::vector<DbusValue>{variant_value(text("submenu"))}));
  EXPECT_EQ(values(menu("GetProperty", {i32(4), text("toggle-state")})),
            (std::vector<DbusValue>{variant_value(i32(0))}));
  // The root has no label, so this fails on the property. Id 9 below fails earlier, on the entry
  // itself, and gets a different message.
  EXPECT_EQ(error_of(menu("GetProperty", {i32(0), text("label")})),
            unknown_property_error("label"));
  EXPECT_EQ(error_of(menu("GetProperty", {i32(9), text("label")})).message, "no menu entry 9");
  EXPECT_EQ(error_of(menu("GetProperty", {i32(1)})).message, "expected (is)");

  // An unknown id gets a plain false here, not an error. The group form can say more: its first
  // list, of entries that need an update, stays empty, and its second names the ids that were not
  // found.
  EXPECT_EQ(values(menu("AboutToShow", {i32(123)})), (std::vector<DbusValue>{DbusValue(false)}));
  EXPECT_EQ(values(menu("AboutToShowGroup", {array_value("i", {i32(0), i32(2), i32(31)})})),
            (std::vector<DbusValue>{array_value("i", {}), array_value("i", {i32(31)})}));
  EXPECT_EQ(error_of(menu("Nope")).message, "no method com.canonical.dbusmenu.Nope on /MenuBar");
}

// A peer names each id and property once however often it repeats them, and a list past the
// limit is refused whole with a clear error, before any event is dispatched.
TEST_F(TrayObjects, PeerListsAreAnsweredOnceEachAndRefusedPastTheLimit) {
  auto ids = [](std::vector<std::int32_t> list) {
    std::vector<DbusValue> items;
    for (std::int32_t id : list) items.push_back(i32(id));
    return array_value("i", std::move(items));
  };
  const std::vector<std::string> label = {"label"};
  // Repeats are dropped in order of first appearance: 4, 2, 4, 0, 2, 0, 55, 55 becomes 4, 2, 0, as
  // 55 is not in the menu. The names are reduced to one "label" in the same way. The separate
  // filter below shows the properties this leaves.
  EXPECT_EQ(values(menu("GetGroupProperties",
                        {ids({4, 2, 4, 0, 2, 0, 55, 55}), names({"label", "label", "label"})})),
            (std::vector<DbusValue>{array_value(
                "(ia{sv})", group_properties(
                                std::vector<PropertyGroup>{
                                    {4, menu_item_properties(sample_menu()[0].children[2])},
                                    {2, menu_item_properties(sample_menu()[0].children[0])},
                                    {0, menu_root_properties()}},
                                label))}));
  EXPECT_EQ(values(menu("AboutToShowGroup", {ids({31, 2, 31, 0, 31})})),
            (std::vector<DbusValue>{array_value("i", {}), array_value("i", {i32(31)})}));
  // At the limit, repeated: one answer.
  EXPECT_EQ(
      values(menu("GetGroupProperties",
                  {array_value("i", std::vector<DbusValue>(4096, i32(5))), names({})})),
      (std::vector<DbusValue>{array_value(
          "(ia{sv})",
          group_properties(std::vector<PropertyGroup>{{5, menu_item_properties(sample_menu()[1])}},
                           {}))}));

  // One id past the limit, and all of them the same. The list is counted as it was sent, before
  // repeats are dropped, or this call would shrink to one id and pass. The 65 names below work the
  // same way against a limit of 64.
  const DbusValue too_many_ids = array_value("i", std::vector<DbusValue>(4097, i32(5)));
  const DbusValue too_many_names = names(std::vector<std::string>(65, "label"));
  // These are valid clicks on the enabled entry 5, so any that were handled before the refusal
  // would show up in events_.
  std::vector<DbusValue> clicks(
      4097, struct_value({i32(5), text("clicked"), variant_value(i32(0)), DbusValue(0u)}));
  struct Case {
    std::string_view member;
    std::vector<DbusValue> args;
    std::string_view message;
  };
  // The limit on names holds for GetLayout as well as for GetGroupProperties, and each message
  // gives the number sent and the number allowed.
  const Case cases[] = {
      {"GetGroupProperties",
       {too_many_ids, names({})},
       "4097 ids in one call, more than the 4096 allowed"},
      {"GetGroupProperties",
       {ids({5}), too_many_names},
       "65 property names in one call, more than the 64 allowed"},
      {"GetLayout",
       {i32(0), i32(-1), too_many_names},
       "65 property names in one call, more than the 64 allowed"},
      {"AboutToShowGroup", {too_many_ids}, "4097 ids in one call, more than the 4096 allowed"},
      {"EventGroup",
       {array_value("(isvu)", clicks)},
       "4097 events in one call, more than the 4096 allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const ErrorReply refused = error_of(menu(c.member, c.args));
    EXPECT_EQ(refused.name, "org.freedesktop.DBus.Error.LimitsExceeded");
    EXPECT_EQ(refused.message, c.message);
  }
  // Checked once after the loop, since none of the refused calls may have left an event.
  EXPECT_TRUE(events_.empty());
}

// A reply is built from the state as it was when the call took it; an update meanwhile
// publishes a new state without disturbing the one being read.
TEST_F(TrayObjects, AnUpdateLeavesTheStateACallTookAsItWas) {
  // Holding the pointer keeps this state alive after shared_ has moved on to a new one, and its
  // const type keeps readers from changing it.
  const std::shared_ptr<const TrayState> taken = shared_.snapshot();
  // update() hands back what the function returns, here the new revision. The function has to
  // raise the revision itself: 7 becomes 8.
  const std::uint32_t revision = shared_.update([](TrayState& state) {
    state.menu = {entry(9, "New")};
    return ++state.revision;
  });
  EXPECT_EQ(revision, 8u);
  EXPECT_EQ(taken->menu, sample_menu());
  EXPECT_EQ(taken->revision, 7u);
  EXPECT_EQ(shared_.snapshot()->menu, std::vector<TrayMenuItem>{entry(9, "New")});
  // A new call sees the new menu: 9 is now known, while 1, which was "File", is reported as not
  // found.
  EXPECT_EQ(values(menu("AboutToShowGroup", {array_value("i", {i32(1), i32(9)})})),
            (std::vector<DbusValue>{array_value("i", {}), array_value("i", {i32(1)})}));
}

TEST_F(TrayObjects, MenuObjectProperties) {
  EXPECT_EQ(values(menu("Get", {text(""), text("Version")}, kProperties)),
            (std::vector<DbusValue>{variant_value(DbusValue(std::uint32_t{3}))}));
  std::vector<DbusValue> all =
      values(menu("GetAll", {text("com.canonical.dbusmenu")}, kProperties));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(map_names(all[0]),
            (std::vector<std::string>{"Version", "TextDirection", "Status", "IconThemePath"}));
  // Naming the item's interface on the menu object gives an empty map, since each object answers
  // just for its own. Get, below, treats a foreign interface as an error instead.
  EXPECT_EQ(values(menu("GetAll", {text("org.kde.StatusNotifierItem")}, kProperties)),
            (std::vector<DbusValue>{property_map({})}));
  EXPECT_EQ(error_of(menu("Get", {text("org.x"), text("Version")}, kProperties)),
            unknown_property_error("Version"));
  EXPECT_EQ(error_of(menu("Set", {}, kProperties)).message, "properties are read-only");
}

}  // namespace
}  // namespace qor_platform_linux::tray_objects_test
