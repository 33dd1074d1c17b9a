// The tray item object at "/StatusNotifierItem": property reads from the shared state, the
// host's clicks and scrolls as events for the program.

#include <array>

#include "dbus/read_only_properties_impl.hpp"
#include "dbus/standard_interfaces_impl.hpp"
#include "qor_platform_linux/tray_objects.hpp"

namespace qor_platform_linux {
namespace {

// Calls from the tray host enter at handle_status_notifier_item, which routes them by interface to
// item_method, to the shared property replies or to this introspection text. Property reads work
// on one snapshot of the shared state and go through tray_property, the single place where a name
// is turned into a value. Clicks and scrolls are checked for argument types, turned into a
// TrayEvent and passed to dispatch_tray_event, and the host gets an empty reply. The names and
// types listed here have to agree with kPropertyNames and with what tray_property returns.
constexpr std::string_view kItemXml =
    " <interface name=\"org.kde.StatusNotifierItem\">\n"
    "  <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
    "  <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
    "  <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
    "  <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
    "  <signal name=\"NewTitle\"/>\n"
    "  <signal name=\"NewIcon\"/>\n"
    "  <signal name=\"NewAttentionIcon\"/>\n"
    "  <signal name=\"NewOverlayIcon\"/>\n"
    "  <signal name=\"NewToolTip\"/>\n"
    "  <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "  <method name=\"Get\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"GetAll\"><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"a{sv}\" direction=\"out\"/></method>\n"
    " </interface>\n";

// GetAll's order.
constexpr std::array<std::string_view, 16> kPropertyNames = {
    "Category",
    "Id",
    "Title",
    "Status",
    "WindowId",
    "IconName",
    "IconThemePath",
    "IconPixmap",
    "OverlayIconName",
    "OverlayIconPixmap",
    "AttentionIconName",
    "AttentionIconPixmap",
    "AttentionMovieName",
    "ToolTip",
    "ItemIsMenu",
    "Menu",
};

// The type of one pixmap, without the leading 'a'. array_value takes the element type, so an empty
// list still travels as "a(iiay)".
constexpr std::string_view kPixmapSignature = "(iiay)";

// A pixmap for which pixmap_value gives nothing is left out, so the array can be shorter than the
// input, or empty.
DbusValue pixmap_array(const std::vector<TrayPixmap>& pixmaps) {
  std::vector<DbusValue> items;
  for (const TrayPixmap& pixmap : pixmaps) {
    if (auto value = pixmap_value(pixmap)) items.push_back(std::move(*value));
  }
  return array_value(kPixmapSignature, std::move(items));
}

// The types must match exactly: two unsigned integers are refused, and so is a third argument.
bool two_int32(const std::vector<DbusValue>& args) {
  return args.size() == 2 && args[0].get_if<std::int32_t>() != nullptr &&
         args[1].get_if<std::int32_t>() != nullptr;
}

// Arguments are checked before an event is built, so a malformed call gets InvalidArgs and the
// program sees nothing of it.
ObjectReply item_method(TrayShared& shared, const IncomingCall& call) {
  const std::string& member = call.member;
  // These three members share the signature (ii) and differ only in the event they produce, so
  // they are checked together.
  const bool pointer_event =
      member == "Activate" || member == "SecondaryActivate" || member == "ContextMenu";
  if (pointer_event) {
    if (!two_int32(call.args)) return error_reply(detail::kInvalidArgs, "expected (ii)");
    const std::int32_t x = *call.args[0].get_if<std::int32_t>();
    const std::int32_t y = *call.args[1].get_if<std::int32_t>();
    TrayEvent event;
    if (member == "Activate") {
      event.value = tray_event::Activate{x, y};
    } else if (member == "SecondaryActivate") {
      event.value = tray_event::SecondaryActivate{x, y};
    } else {
      event.value = tray_event::ContextMenu{x, y};
    }
    dispatch_tray_event(shared, event);
    return std::vector<DbusValue>{};
  }
  if (member == "Scroll") {
    // With a wrong count both pointers are null, so the one test below covers the count and both
    // types, and args is never indexed out of range.
    const auto* delta = call.args.size() == 2 ? call.args[0].get_if<std::int32_t>() : nullptr;
    const auto* orientation = call.args.size() == 2 ? call.args[1].get_if<std::string>() : nullptr;
    if (delta == nullptr || orientation == nullptr) {
      return error_reply(detail::kInvalidArgs, "expected (is)");
    }
    dispatch_tray_event(shared, TrayEvent{tray_event::Scroll{*delta, is_horizontal(*orientation)}});
    return std::vector<DbusValue>{};
  }
  // Accepted with an empty reply and otherwise ignored, so a host that sends it gets no error; the
  // introspection text doesn't list it.
  if (member == "ProvideXdgActivationToken") return std::vector<DbusValue>{};
  return unknown_method_error(call);
}

ObjectReply introspection() {
  return std::vector<DbusValue>{string_value(introspection_xml(kItemXml, {}))};
}

}  // namespace

// Serves single reads and the full listing alike. An unknown name gives nullopt; a known property
// without content still gives a value of its declared type, such as an empty string or an empty
// array.
std::optional<DbusValue> tray_property(const TrayState& state, std::string_view name) {
  if (name == "Category") return string_value(tray_category_text(state.category));
  if (name == "Id") return string_value(state.id);
  if (name == "Title") return string_value(state.title);
  if (name == "Status") return string_value(tray_status_text(state.status));
  // A constant: the state holds no window id that is used here.
  if (name == "WindowId") return DbusValue(std::int32_t{0});
  if (name == "IconName") return string_value(state.icon_name);
  if (name == "IconThemePath") return string_value(state.icon_theme_path);
  if (name == "IconPixmap") return pixmap_array(state.icon_pixmaps);
  if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
    return string_value("");
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return array_value(kPixmapSignature, {});
  }
  if (name == "ToolTip") {
    // Without a tooltip the title is shown instead. The text goes in the third field of
    // (sa(iiay)ss); the icon name, the pixmaps and the last string stay empty.
    const std::string& text = state.tooltip.empty() ? state.title : state.tooltip;
    return struct_value({string_value(""), array_value(kPixmapSignature, {}), string_value(text),
                         string_value("")});
  }
  if (name == "ItemIsMenu") return DbusValue(state.item_is_menu);
  // The path tells the host where to find the menu object, so it must be the one under which that
  // object is exported.
  if (name == "Menu") return object_path_value(kMenuBarPath);
  return std::nullopt;
}

ObjectReply handle_status_notifier_item(TrayShared& shared, const IncomingCall& call) {
  // D-Bus lets a method call omit its interface, so the member alone decides. Introspect has to be
  // picked out first because item_method doesn't know it. Get and GetAll are not looked for here
  // and end as unknown methods.
  if (!call.interface) {
    if (call.member == "Introspect") return introspection();
    return item_method(shared, call);
  }
  const std::string& interface = *call.interface;
  if (interface == kStatusNotifierItemInterface) return item_method(shared, call);
  if (interface == detail::kPropertiesInterface) {
    // The local shared_ptr keeps the state alive while the lambdas below refer to it, and makes
    // GetAll report one consistent moment even if the program updates the item meanwhile. The
    // source must not outlive this block.
    const std::shared_ptr<const TrayState> snapshot = shared.snapshot_for_call();
    const TrayState& state = *snapshot;
    detail::PropertySource source{
        [&state] {
          std::vector<PropertyPair> pairs;
          pairs.reserve(kPropertyNames.size());
          for (std::string_view name : kPropertyNames) {
            // The dereference relies on tray_property answering each name in kPropertyNames. A
            // name added there without a branch in tray_property would dereference an empty
            // optional.
            pairs.emplace_back(std::string(name), *tray_property(state, name));
          }
          return pairs;
        },
        [&state](std::string_view name) { return tray_property(state, name); }};
    return detail::read_only_properties_reply(call, kStatusNotifierItemInterface, source);
  }
  // Introspect is matched together with its interface; another member of that interface falls
  // through to the unknown-method error.
  if (interface == detail::kIntrospectable && call.member == "Introspect") return introspection();
  return unknown_method_error(call);
}

}  // namespace qor_platform_linux
