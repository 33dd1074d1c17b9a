// The tray item's menu object at "/MenuBar": layouts and entry properties read from the shared
// state, the host's clicks as MenuItem events.

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "dbus/read_only_properties_impl.hpp"
#include "dbus/standard_interfaces_impl.hpp"
#include "qor_platform_linux/tray_objects.hpp"

namespace qor_platform_linux {
namespace {

// The host reads the menu and reports clicks through handle_dbusmenu, which routes a call to
// menu_method, the property replies or this introspection text. Reading methods validate and limit
// their arguments, take one snapshot of the shared state and build the reply from it, so ids,
// properties and revision belong together. menu_item_properties is the common source of an entry's
// properties for layouts, groups and single reads. Clicks go through handle_menu_event, which
// looks the entry up before dispatching an event. Id 0 stands for the root, which is handled apart
// because it is not an entry of state.menu.
constexpr std::string_view kMenuXml =
    " <interface name=\"com.canonical.dbusmenu\">\n"
    "  <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
    "  <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
    "  <method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
    "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>\n"
    "  <method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>\n"
    "  <method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"name\" direction=\"in\"/>"
    "<arg type=\"v\" name=\"value\" direction=\"out\"/></method>\n"
    "  <method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"eventId\" direction=\"in\"/>"
    "<arg type=\"v\" name=\"data\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>\n"
    "  <method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>\n"
    "  <signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
    "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>\n"
    "  <signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/>"
    "<arg type=\"i\" name=\"parent\"/></signal>\n"
    "  <signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
    "<arg type=\"u\" name=\"timestamp\"/></signal>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "  <method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" direction=\"out\"/></method>\n"
    " </interface>\n";

// The order of GetAll. Each name needs a branch in tray_menu_properties, because the listing
// dereferences its result unchecked.
constexpr std::array<std::string_view, 4> kObjectPropertyNames = {"Version", "TextDirection",
                                                                  "Status", "IconThemePath"};

// What one call may name. A host asks about the entries of one menu and a dozen property names;
// longer lists are refused before any work, so no call costs more than its length allows.
constexpr std::size_t kMaxIdsPerCall = 4096;
// The filter is searched linearly for each property of each entry, so this limit also bounds the
// cost of a large layout.
constexpr std::size_t kMaxNamesPerCall = 64;
constexpr std::string_view kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

// The refusal of a call whose argument at `index` lists more than `most` items.
std::optional<ErrorReply> over_limit(const IncomingCall& call, std::size_t index, std::size_t most,
                                     std::string_view what) {
  const std::size_t count = detail::array_length(call.args, index);
  // Exactly `most` items are still accepted; 4097 ids against a limit of 4096 are refused.
  if (count <= most) return std::nullopt;
  return error_reply(kLimitsExceeded,
                     fmt::format("{} {} in one call, more than the {} allowed", count, what, most));
}

// Each id once, in the order of its first mention.
std::vector<std::int32_t> distinct_ids(const std::vector<DbusValue>& args, std::size_t index) {
  std::vector<std::int32_t> ids = detail::int32_items(args, index);
  std::unordered_set<std::int32_t> seen;
  // insert reports false for an id already seen, which erases the repeat: 5, 3, 5 becomes 5, 3.
  // The predicate depends on erase_if visiting the items in order.
  std::erase_if(ids, [&](std::int32_t id) { return !seen.insert(id).second; });
  return ids;
}

// Removes repeats as distinct_ids does. The result serves as a property filter, where a repeated
// name would only lengthen the search.
std::vector<std::string> distinct_names(const std::vector<DbusValue>& args, std::size_t index) {
  std::vector<std::string> names = detail::text_items(args, index);
  std::unordered_set<std::string> seen;
  std::erase_if(names, [&](const std::string& name) { return !seen.insert(name).second; });
  return names;
}

using FoundEntries = std::unordered_map<std::int32_t, const TrayMenuItem*>;

// The entries of `items` that `wanted` names, each the first in pre-order with its id (as
// find_menu_item finds it), in one walk of the menu.
void find_wanted(std::span<const TrayMenuItem> items,
                 const std::unordered_set<std::int32_t>& wanted, FoundEntries& found) {
  for (const TrayMenuItem& item : items) {
    // try_emplace keeps an existing entry, so when two items share an id the earlier one stays.
    if (wanted.contains(item.id)) found.try_emplace(item.id, &item);
    find_wanted(item.children, wanted, found);
  }
}

// One walk serves all ids, where a find_menu_item call for each would walk the menu again and
// again. The pointers lead into `menu`, so the caller must hold its snapshot as long as it uses
// the result. Ids without an entry are simply absent.
FoundEntries find_entries(std::span<const TrayMenuItem> menu, std::span<const std::int32_t> ids) {
  const std::unordered_set<std::int32_t> wanted(ids.begin(), ids.end());
  FoundEntries found;
  find_wanted(menu, wanted, found);
  return found;
}

ErrorReply no_entry(std::int32_t id) {
  return error_reply(detail::kInvalidArgs, fmt::format("no menu entry {}", id));
}

// In a dbusmenu label a single underscore marks the access key and a doubled one shows as an
// underscore. "my_file" therefore becomes "my__file" and appears as the program wrote it.
std::string doubled_underscores(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    out.push_back(c);
    if (c == '_') out.push_back('_');
  }
  return out;
}

// Each entry comes before its children, and the whole depth is covered. The root with id 0 is not
// added.
void collect_pre_order(std::span<const TrayMenuItem> items, std::vector<PropertyGroup>& groups) {
  for (const TrayMenuItem& item : items) {
    groups.push_back({item.id, menu_item_properties(item)});
    collect_pre_order(item.children, groups);
  }
}

// The "a{sv}" map of the pairs the filter keeps (all when it is empty), moved in.
DbusValue kept_property_map(std::vector<PropertyPair> pairs, std::span<const std::string> filter) {
  std::vector<DbusValue> entries;
  entries.reserve(pairs.size());
  for (PropertyPair& pair : pairs) {
    // A name in the filter that the entry doesn't have adds nothing and is no error.
    if (!filter.empty() && std::find(filter.begin(), filter.end(), pair.first) == filter.end()) {
      continue;
    }
    entries.push_back(
        dict_entry_value(DbusValue(std::move(pair.first)), variant_value(std::move(pair.second))));
  }
  return array_value("{sv}", std::move(entries));
}

// Built by moving: a braced list, or a copied property list, would copy the whole subtree at
// every level of a large menu.
DbusValue layout_node(std::int32_t id, std::vector<PropertyPair> properties,
                      std::span<const TrayMenuItem> children, std::int32_t depth,
                      std::span<const std::string> filter) {
  std::vector<DbusValue> nodes;
  if (depth != 0) {
    // The depth counts the levels below this node: 0 gives no children, 1 gives the direct ones.
    // With 2, the children are built with 1 and the grandchildren with 0. A negative depth means
    // the whole subtree and is held at -1, so it never reaches 0 and can't underflow.
    const std::int32_t child_depth = depth > 0 ? depth - 1 : -1;
    nodes.reserve(children.size());
    for (const TrayMenuItem& child : children) {
      nodes.push_back(
          layout_node(child.id, menu_item_properties(child), child.children, child_depth, filter));
    }
  }
  std::vector<DbusValue> fields;
  fields.reserve(3);
  // The order of the three fields is the wire type (ia{sv}av): id, properties, children. The child
  // array is present even when depth cut the children off.
  fields.emplace_back(id);
  fields.push_back(kept_property_map(std::move(properties), filter));
  fields.push_back(array_value("v", layout_children(std::move(nodes))));
  return struct_value(std::move(fields));
}

ObjectReply get_layout(TrayShared& shared, const IncomingCall& call) {
  const auto& args = call.args;
  // Both pointers stay null unless there are exactly three arguments, so the test below also
  // covers a wrong count.
  const auto* parent = args.size() == 3 ? args[0].get_if<std::int32_t>() : nullptr;
  const auto* depth = args.size() == 3 ? args[1].get_if<std::int32_t>() : nullptr;
  if (parent == nullptr || depth == nullptr) {
    return error_reply(detail::kInvalidArgs, "expected (iias)");
  }
  // Checked before the names are copied and the snapshot is taken, so an oversized list costs
  // little.
  if (auto refused = over_limit(call, 2, kMaxNamesPerCall, "property names")) return *refused;
  const std::vector<std::string> filter = distinct_names(args, 2);
  const std::shared_ptr<const TrayState> snapshot = shared.snapshot_for_call();
  const TrayState& state = *snapshot;
  DbusValue node;
  // The root has no TrayMenuItem, so its properties and children are supplied directly. Looking up
  // 0 in the menu would normally end in "no menu entry 0".
  if (*parent == 0) {
    node = layout_node(0, menu_root_properties(), state.menu, *depth, filter);
  } else {
    const TrayMenuItem* item = find_menu_item(state.menu, *parent);
    if (item == nullptr) return no_entry(*parent);
    node = layout_node(item->id, menu_item_properties(*item), item->children, *depth, filter);
  }
  // The revision is from the same snapshot as the node, so the host can't pair an old layout with
  // a newer number.
  return std::vector<DbusValue>{DbusValue(state.revision), std::move(node)};
}

// Returns groups in the order the ids were asked for, without repeats, each holding only the
// properties the filter keeps.
ObjectReply get_group_properties(TrayShared& shared, const IncomingCall& call) {
  if (auto refused = over_limit(call, 0, kMaxIdsPerCall, "ids")) return *refused;
  if (auto refused = over_limit(call, 1, kMaxNamesPerCall, "property names")) return *refused;
  const std::vector<std::int32_t> ids = distinct_ids(call.args, 0);
  const std::vector<std::string> filter = distinct_names(call.args, 1);
  const std::shared_ptr<const TrayState> snapshot = shared.snapshot_for_call();
  std::vector<PropertyGroup> groups;
  // An empty id list asks for every entry of the menu; the root is not among them.
  if (ids.empty()) {
    collect_pre_order(snapshot->menu, groups);
  } else {
    const FoundEntries found = find_entries(snapshot->menu, ids);
    for (std::int32_t id : ids) {
      if (id == 0) {
        groups.push_back({0, menu_root_properties()});
      } else if (auto entry = found.find(id); entry != found.end()) {
        // An id that is no longer in the menu is left out silently, unlike in get_property, where
        // it is an error. One stale id therefore doesn't spoil the reply for the others.
        groups.push_back({id, menu_item_properties(*entry->second)});
      }
    }
  }
  return std::vector<DbusValue>{array_value("(ia{sv})", group_properties(groups, filter))};
}

// Distinguishes two failures: an id that has no entry, and an entry that lacks the property. A
// separator, for example, exists but has no "label".
ObjectReply get_property(TrayShared& shared, const IncomingCall& call) {
  const auto& args = call.args;
  const auto* id = args.size() == 2 ? args[0].get_if<std::int32_t>() : nullptr;
  const auto* name = args.size() == 2 ? args[1].get_if<std::string>() : nullptr;
  if (id == nullptr || name == nullptr) return error_reply(detail::kInvalidArgs, "expected (is)");
  std::vector<PropertyPair> properties;
  const std::shared_ptr<const TrayState> snapshot = shared.snapshot_for_call();
  if (*id == 0) {
    properties = menu_root_properties();
  } else if (const TrayMenuItem* item = find_menu_item(snapshot->menu, *id)) {
    properties = menu_item_properties(*item);
  } else {
    return no_entry(*id);
  }
  const PropertyPair* pair = find_property(properties, *name);
  if (pair == nullptr) return unknown_property_error(*name);
  // The declared result type is 'v', so the value is wrapped rather than returned bare.
  return std::vector<DbusValue>{variant_value(pair->second)};
}

// Only the id and the event name are used. Two arguments are enough, and the data and timestamp
// that follow are not inspected.
ObjectReply event(TrayShared& shared, const IncomingCall& call) {
  const auto& args = call.args;
  const auto* id = args.size() >= 2 ? args[0].get_if<std::int32_t>() : nullptr;
  const auto* event_id = args.size() >= 2 ? args[1].get_if<std::string>() : nullptr;
  if (id == nullptr || event_id == nullptr) {
    return error_reply(detail::kInvalidArgs, "expected (isvu)");
  }
  // False means the id is unknown. An event that is merely ignored, such as a click on a disabled
  // entry, still gets a normal empty reply.
  if (!handle_menu_event(shared, *id, *event_id)) return no_entry(*id);
  return std::vector<DbusValue>{};
}

// Handles the events in order and answers with the ids that have no entry. A failed event doesn't
// stop the later ones.
ObjectReply event_group(TrayShared& shared, const IncomingCall& call) {
  if (auto refused = over_limit(call, 0, kMaxIdsPerCall, "events")) return *refused;
  std::vector<DbusValue> refused;
  for (const DbusValue& item : detail::value_items(call.args, 0)) {
    const auto* fields = item.get_if<DbusStruct>();
    // Malformed items are skipped and not reported, since there may be no id to put in the reply.
    if (fields == nullptr || fields->fields.size() < 2) continue;
    const auto* id = fields->fields[0].get_if<std::int32_t>();
    const auto* event_id = fields->fields[1].get_if<std::string>();
    if (id == nullptr || event_id == nullptr) continue;
    // Repeats are kept on purpose of the sequence: two clicks on one entry are two events, and an
    // unknown id sent twice is listed twice.
    if (!handle_menu_event(shared, *id, *event_id)) refused.emplace_back(*id);
  }
  return std::vector<DbusValue>{array_value("i", std::move(refused))};
}

// Nothing is rebuilt when a menu opens, so the first array, the ids needing an update, is always
// empty. The second lists the unknown ids; 0 is exempt because the root isn't in the menu list.
ObjectReply about_to_show_group(TrayShared& shared, const IncomingCall& call) {
  if (auto refused = over_limit(call, 0, kMaxIdsPerCall, "ids")) return *refused;
  const std::vector<std::int32_t> ids = distinct_ids(call.args, 0);
  const std::shared_ptr<const TrayState> snapshot = shared.snapshot_for_call();
  const FoundEntries found = find_entries(snapshot->menu, ids);
  std::vector<DbusValue> unknown;
  for (std::int32_t id : ids) {
    if (id != 0 && !found.contains(id)) unknown.emplace_back(id);
  }
  return std::vector<DbusValue>{array_value("i", {}), array_value("i", std::move(unknown))};
}

ObjectReply menu_method(TrayShared& shared, const IncomingCall& call) {
  const std::string& member = call.member;
  if (member == "GetLayout") return get_layout(shared, call);
  if (member == "GetGroupProperties") return get_group_properties(shared, call);
  if (member == "GetProperty") return get_property(shared, call);
  if (member == "Event") return event(shared, call);
  if (member == "EventGroup") return event_group(shared, call);
  // The answer is the constant false, meaning no new layout is needed; neither the arguments nor
  // the id are looked at.
  if (member == "AboutToShow") return std::vector<DbusValue>{DbusValue(false)};
  if (member == "AboutToShowGroup") return about_to_show_group(shared, call);
  return unknown_method_error(call);
}

ObjectReply introspection() {
  return std::vector<DbusValue>{string_value(introspection_xml(kMenuXml, {}))};
}

}  // namespace

// Searches depth first, each entry before its children, and returns the first match or nullptr.
// The pointer leads into `items` and is valid only as long as the state that owns them.
const TrayMenuItem* find_menu_item(std::span<const TrayMenuItem> items, std::int32_t id) {
  for (const TrayMenuItem& item : items) {
    if (item.id == id) return &item;
    if (const TrayMenuItem* found = find_menu_item(item.children, id)) return found;
  }
  return nullptr;
}

// The one place that maps an entry to its properties. Values at their protocol default are
// sometimes sent too, such as "enabled" true, while toggle and submenu properties appear only when
// they apply.
std::vector<PropertyPair> menu_item_properties(const TrayMenuItem& item) {
  std::vector<PropertyPair> pairs;
  // A separator has neither label nor enabled state, so get_property reports these names as
  // unknown for it.
  if (item.separator) {
    pairs.emplace_back("type", string_value("separator"));
  } else {
    pairs.emplace_back("label", string_value(doubled_underscores(item.label)));
    pairs.emplace_back("enabled", DbusValue(item.enabled));
  }
  pairs.emplace_back("visible", DbusValue(item.visible));
  // An entry without a toggle sends neither property, so the host draws no check mark. An
  // unchecked one sends toggle-state 0, which differs from sending nothing.
  if (!item.separator && item.toggle != TrayToggle::None) {
    pairs.emplace_back("toggle-type", string_value("checkmark"));
    pairs.emplace_back("toggle-state",
                       DbusValue(std::int32_t{item.toggle == TrayToggle::Checked ? 1 : 0}));
  }
  // Depends on the entry itself, not on the requested depth, so a host that asked for depth 0
  // still learns that there is a submenu to fetch.
  if (!item.children.empty()) pairs.emplace_back("children-display", string_value("submenu"));
  return pairs;
}

// The root is marked as a submenu even when the menu is empty.
std::vector<PropertyPair> menu_root_properties() {
  std::vector<PropertyPair> pairs;
  pairs.emplace_back("children-display", string_value("submenu"));
  return pairs;
}

// Copies the properties once, because layout_node consumes the list it is given; the levels below
// build their own lists.
DbusValue menu_layout_node(std::int32_t id, std::span<const PropertyPair> properties,
                           std::span<const TrayMenuItem> children, std::int32_t depth,
                           std::span<const std::string> filter) {
  return layout_node(id, {properties.begin(), properties.end()}, children, depth, filter);
}

// The result says whether the id exists, not whether an event was sent. It's false only when no
// entry has the id.
bool handle_menu_event(TrayShared& shared, std::int32_t id, std::string_view event_id) {
  // Events on the root, such as the whole menu opening, are accepted without a lookup and without
  // an event to the program.
  if (id == 0) return true;
  bool clickable = false;
  {
    // The block ends the life of the snapshot, and with it of `item`, before the dispatch; only
    // the flag is carried out.
    const std::shared_ptr<const TrayState> snapshot = shared.snapshot();
    const TrayMenuItem* item = find_menu_item(snapshot->menu, id);
    if (item == nullptr) return false;
    clickable = item->enabled && !item->separator;
  }
  // Other event names are accepted and ignored. A disabled entry or a separator yields no event
  // even if the host reports a click on it.
  if (clickable && event_id == "clicked") {
    dispatch_tray_event(shared, TrayEvent{tray_event::MenuItem{id}});
  }
  return true;
}

// These values are constants that don't depend on the tray state. A name not listed gives nullopt.
std::optional<DbusValue> tray_menu_properties(std::string_view name) {
  if (name == "Version") return DbusValue(std::uint32_t{3});
  if (name == "TextDirection") return string_value("ltr");
  if (name == "Status") return string_value("normal");
  if (name == "IconThemePath") return array_value("s", {});
  return std::nullopt;
}

ObjectReply handle_dbusmenu(TrayShared& shared, const IncomingCall& call) {
  // Without an interface the member alone decides, and Introspect is tested first because
  // menu_method would refuse it.
  if (!call.interface) {
    if (call.member == "Introspect") return introspection();
    return menu_method(shared, call);
  }
  const std::string& interface = *call.interface;
  if (interface == kDbusMenuInterface) return menu_method(shared, call);
  if (interface == detail::kPropertiesInterface) {
    // No snapshot is taken here: both lambdas capture nothing and read only constants.
    detail::PropertySource source{[] {
                                    std::vector<PropertyPair> pairs;
                                    for (std::string_view name : kObjectPropertyNames) {
                                      pairs.emplace_back(std::string(name),
                                                         *tray_menu_properties(name));
                                    }
                                    return pairs;
                                  },
                                  [](std::string_view name) { return tray_menu_properties(name); }};
    return detail::read_only_properties_reply(call, kDbusMenuInterface, source);
  }
  if (interface == detail::kIntrospectable && call.member == "Introspect") return introspection();
  return unknown_method_error(call);
}

}  // namespace qor_platform_linux
