// The test actions: one builder per kind, their labels, and their steps.
#include <fmt/format.h>

#include <array>
#include <string_view>

#include "conformance/driver_impl.hpp"

namespace qor_script {
namespace {

using nlohmann::json;

// Builds test actions and turns them into protocol steps. A builder in the action namespace stores
// its arguments as JSON members together with an ActionKind. The kind then picks a row of the
// table, which supplies the operation name and says which members appear in the label.
// action_to_step joins members and operation into one object and leaves it to the protocol's
// reader to accept or reject it; the builders check nothing themselves. A pause is the exception:
// its length sits outside the members and its operation is empty.
struct KindRow {
  std::string_view op;     // the step operation; empty for a pause
  std::string_view label;  // the label's fixed part
  // Members whose values follow the fixed part, each after a blank.
  std::array<std::string_view, 2> label_members;
};

// Indexed by ActionKind.
constexpr std::array<KindRow, kActionKindCount> kKinds = {{
    {"tap", "tap", {"id", ""}},
    {"input", "input", {"id", ""}},
    {"toggle", "toggle", {"id", ""}},
    {"set_value", "set_value", {"id", ""}},
    {"select", "select", {"id", ""}},
    {"focus", "focus", {"id", ""}},
    {"submit", "submit", {"id", ""}},
    {"navigate", "navigate", {"route", ""}},
    {"wait_idle", "wait_idle", {"", ""}},
    {"", "pause", {"", ""}},
    {"screenshot", "shot", {"name", ""}},
    {"assert_text", "assert_text", {"id", ""}},
    {"assert_visible", "assert_visible", {"id", ""}},
    {"assert_missing", "assert_missing", {"id", ""}},
    {"assert_hidden", "assert_hidden", {"id", ""}},
    {"hover", "hover", {"id", ""}},
    {"hover", "hover", {"id", ""}},
    {"pan", "pan", {"id", ""}},
    {"pinch", "pinch", {"id", ""}},
    {"drag", "drag", {"id", ""}},
    {"tap", "tap", {"id", ""}},
    {"key", "key", {"key", ""}},
    {"assert_announced", "assert_announced", {"text", ""}},
    {"assert_value", "assert_value", {"id", ""}},
    {"assert_value", "assert_value", {"id", ""}},
    {"assert_focused", "assert_focused", {"id", ""}},
    {"assert_route", "assert_route", {"route", ""}},
    {"a11y_audit", "a11y_audit", {"", ""}},
    {"assert_native", "assert_native", {"id", ""}},
    {"assert_frame", "assert_frame", {"id", ""}},
    {"sample_pixel", "sample_pixel", {"id", ""}},
    {"assert_opened_url", "assert_opened_url", {"url", ""}},
    {"activate", "activate", {"id", ""}},
    {"reorder", "reorder", {"id", ""}},
    {"delete_row", "delete_row", {"id", ""}},
    {"swipe_row", "swipe_row", {"id", ""}},
    {"scroll_to", "scroll_to", {"id", ""}},
    {"expand", "expand", {"id", "row"}},
    {"nav_back", "nav_back", {"", ""}},
    {"tree_move", "tree_move", {"id", "row"}},
    {"context_menu", "context_menu", {"id", "item"}},
    {"menu", "menu", {"id", ""}},
    {"toolbar", "toolbar", {"item", ""}},
    {"toolbar", "toolbar", {"item", ""}},
    {"dialog_mode", "dialog_mode", {"", ""}},
    {"assert_presented", "assert_presented", {"", ""}},
    {"respond", "respond", {"", ""}},
    {"respond", "respond", {"", ""}},
}};

// Rows are found by position alone, so a kind added to or moved within ActionKind needs the same
// change in the table. Several kinds share an operation: Tap and TapAt are both "tap", and only
// their members tell the steps apart. The index is not checked, so the kind must be a real
// enumerator below kActionKindCount.
const KindRow& row_of(ActionKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// A member's value as plain text: a string as it is, anything else as its JSON text.
std::string plain(const json& value) {
  // dump() would put quotes round a string, giving tap "ok" instead of tap ok.
  if (value.is_string()) return value.get<std::string>();
  // Without this a null would show up in the label as the word null.
  if (value.is_null()) return std::string();
  return value.dump();
}

TestAction make(ActionKind kind, json members) {
  TestAction out;
  out.kind = kind;
  out.members = std::move(members);
  return out;
}

json point(double x, double y) { return json::array({x, y}); }

template <class T>
void put_optional(json& members, const char* name, const std::optional<T>& value) {
  // Tests whether a value is present, not whether it is true: an optional holding false or 0 is
  // still written, while an empty one leaves the key out altogether instead of writing null.
  if (value) members[name] = *value;
}

}  // namespace

// The view points at a string literal in the constant table, so it stays valid for the whole run.
std::string_view action_op(ActionKind kind) { return row_of(kind).op; }

// Only the members named in the row are shown: context_menu on "list" with "Copy" gives
// "context_menu list Copy", whereas delete_row on "list" gives "delete_row list" without the row
// number.
std::string action_label(const TestAction& action) {
  const KindRow& row = row_of(action.kind);
  std::string label(row.label);
  for (std::string_view member : row.label_members) {
    if (member.empty()) continue;
    label += ' ';
    // The blank is already added, so a member the action lacks leaves just its blank behind. On
    // JSON that is not an object, find answers end() and does not throw.
    if (auto found = action.members.find(std::string(member)); found != action.members.end()) {
      label += plain(*found);
    }
  }
  return label;
}

qor::Expected<Step> action_to_step(const TestAction& action) {
  // Works on a copy, so the action keeps its members and can still be labelled or converted again.
  // Members that are not an object are replaced by an empty one, because indexing an array or a
  // scalar by key makes nlohmann throw.
  json object = action.members.is_object() ? action.members : json::object();
  // Written after the members are copied, so the table's operation wins over a member that happens
  // to be called op.
  object["op"] = std::string(action_op(action.kind));
  qor::JsonResult<Step> step = qor_script_protocol::deserialize_step_content(object);
  if (!step) {
    // The label goes in front because the reader's own message knows nothing of the test action it
    // came from.
    return qor::Expected<Step>::failure(
        fmt::format("{}: {}", action_label(action), step.error().text()));
  }
  return std::move(step.value());
}

namespace action {

TestAction tap(std::string id) { return make(ActionKind::Tap, {{"id", id}}); }
TestAction input(std::string id, std::string text) {
  return make(ActionKind::Input, {{"id", id}, {"text", text}});
}
TestAction toggle(std::string id, bool value) {
  return make(ActionKind::Toggle, {{"id", id}, {"value", value}});
}
TestAction set_value(std::string id, double value) {
  return make(ActionKind::SetValue, {{"id", id}, {"value", value}});
}
TestAction select(std::string id, std::int64_t index) {
  return make(ActionKind::Select, {{"id", id}, {"index", index}});
}
TestAction focus(std::string id) { return make(ActionKind::Focus, {{"id", id}}); }
TestAction submit(std::string id) { return make(ActionKind::Submit, {{"id", id}}); }
TestAction navigate(std::string route) { return make(ActionKind::Navigate, {{"route", route}}); }
TestAction wait_idle() { return make(ActionKind::WaitIdle, json::object()); }
// The length is kept in pause_secs instead of the members, so the label is plain "pause" whatever
// the length.
TestAction pause(double secs) {
  TestAction out = make(ActionKind::Pause, json::object());
  out.pause_secs = secs;
  return out;
}
TestAction screenshot(std::string name) {
  return make(ActionKind::Screenshot, {{"name", name}, {"in_process", true}});
}
TestAction assert_text(std::string id, std::string text) {
  return make(ActionKind::AssertText, {{"id", id}, {"text", text}});
}
TestAction assert_visible(std::string id) { return make(ActionKind::AssertVisible, {{"id", id}}); }
TestAction assert_missing(std::string id) { return make(ActionKind::AssertMissing, {{"id", id}}); }
TestAction assert_hidden(std::string id) { return make(ActionKind::AssertHidden, {{"id", id}}); }
// Without a position the "at" member is left out; with one, (3, 4) is sent as the array [3.0,
// 4.0].
TestAction hover(std::string id, std::optional<std::pair<double, double>> at) {
  json members = {{"id", id}};
  if (at) members["at"] = point(at->first, at->second);
  return make(ActionKind::Hover, std::move(members));
}
// Uses the same operation as a plain hover and differs by the leave flag alone, so the two have
// the same label.
TestAction hover_leave(std::string id) {
  return make(ActionKind::HoverLeave, {{"id", id}, {"leave", true}});
}
TestAction pan(std::string id, double dx, double dy) {
  return make(ActionKind::Pan, {{"id", id}, {"by", point(dx, dy)}});
}
TestAction pinch(std::string id, double scale) {
  return make(ActionKind::Pinch, {{"id", id}, {"scale", scale}});
}
TestAction drag(std::string id, std::pair<double, double> from, std::pair<double, double> to) {
  return make(
      ActionKind::Drag,
      {{"id", id}, {"from", point(from.first, from.second)}, {"to", point(to.first, to.second)}});
}
// Becomes a tap step with a position. The label leaves the position out, so a failure reads like
// that of a tap on the same id.
TestAction tap_at(std::string id, double x, double y) {
  return make(ActionKind::TapAt, {{"id", id}, {"at", point(x, y)}});
}
TestAction key(std::string key, std::optional<std::string> id) {
  json members = {{"key", key}};
  put_optional(members, "id", id);
  return make(ActionKind::Key, std::move(members));
}
TestAction assert_announced(std::string text) {
  return make(ActionKind::AssertAnnounced, {{"text", text}});
}
// Shares the assert_value operation with assert_checked: here the value is a JSON number, there a
// boolean. The separate kinds keep the two apart where the operation name cannot.
TestAction assert_number(std::string id, double value) {
  return make(ActionKind::AssertNumber, {{"id", id}, {"value", value}});
}
TestAction assert_checked(std::string id, bool value) {
  return make(ActionKind::AssertChecked, {{"id", id}, {"value", value}});
}
TestAction assert_focused(std::string id, bool focused) {
  return make(ActionKind::AssertFocused, {{"id", id}, {"focused", focused}});
}
TestAction assert_route(std::string route) {
  return make(ActionKind::AssertRoute, {{"route", route}});
}
TestAction a11y_audit(std::optional<std::string> id) {
  // Starts as an empty object, since a default-constructed json is null; with no id the step
  // carries just its operation.
  json members = json::object();
  put_optional(members, "id", id);
  return make(ActionKind::A11yAudit, std::move(members));
}
TestAction assert_native(std::string id, const NativeExpectation& expected) {
  // Only the expectations the caller set are sent, so checked = false reaches the reader while an
  // unset checked is not mentioned.
  json members = {{"id", id}};
  put_optional(members, "text", expected.text);
  put_optional(members, "number", expected.number);
  put_optional(members, "checked", expected.checked);
  put_optional(members, "enabled", expected.enabled);
  put_optional(members, "visible", expected.visible);
  return make(ActionKind::AssertNative, std::move(members));
}
TestAction assert_frame(std::string id, const FrameExpectation& expected) {
  // The tolerance is sent even when no size or position is set; the other members go only when
  // given.
  json members = {{"id", id}, {"tolerance", expected.tolerance}};
  put_optional(members, "width", expected.width);
  put_optional(members, "height", expected.height);
  put_optional(members, "x", expected.x);
  put_optional(members, "y", expected.y);
  put_optional(members, "relative_to", expected.relative_to);
  return make(ActionKind::AssertFrame, std::move(members));
}
TestAction sample_pixel(std::string id, double x, double y, std::string color) {
  return make(ActionKind::SamplePixel, {{"id", id}, {"x", x}, {"y", y}, {"color", color}});
}
TestAction assert_opened_url(std::string url) {
  return make(ActionKind::AssertOpenedUrl, {{"url", url}});
}
TestAction activate(std::string id, std::uint64_t index) {
  return make(ActionKind::Activate, {{"id", id}, {"index", index}});
}
TestAction reorder(std::string id, std::uint64_t from, std::uint64_t to) {
  return make(ActionKind::Reorder, {{"id", id}, {"from", from}, {"to", to}});
}
TestAction delete_row(std::string id, std::uint64_t row) {
  return make(ActionKind::DeleteRow, {{"id", id}, {"row", row}});
}
TestAction swipe_row(std::string id, std::uint64_t row, std::uint64_t action, RowEdge edge) {
  // Any edge other than Leading is sent as "trailing", so a further RowEdge value would need its
  // own case here.
  return make(ActionKind::SwipeRow, {{"id", id},
                                     {"row", row},
                                     {"action", action},
                                     {"edge", edge == RowEdge::Leading ? "leading" : "trailing"}});
}
TestAction scroll_to(std::string id, std::string edge) {
  return make(ActionKind::ScrollTo, {{"id", id}, {"edge", edge}});
}
TestAction expand(std::string id, std::string row, bool expanded) {
  return make(ActionKind::Expand, {{"id", id}, {"row", row}, {"expanded", expanded}});
}
TestAction nav_back() { return make(ActionKind::NavBack, json::object()); }
TestAction tree_move(std::string id, std::string row, std::uint64_t index,
                     std::optional<std::string> parent) {
  json members = {{"id", id}, {"row", row}, {"index", index}};
  // An empty string given as the parent is still sent; only a missing one leaves the member out.
  put_optional(members, "parent", parent);
  return make(ActionKind::TreeMove, std::move(members));
}
TestAction context_menu(std::string id, std::string item) {
  return make(ActionKind::ContextMenu, {{"id", id}, {"item", item}});
}
TestAction menu(std::string id) { return make(ActionKind::Menu, {{"id", id}}); }
TestAction toolbar(std::string item) { return make(ActionKind::Toolbar, {{"item", item}}); }
// The "on" member sets this apart from the plain toolbar action, which has the same operation and
// label.
TestAction toolbar_toggle(std::string item, bool on) {
  return make(ActionKind::ToolbarToggle, {{"item", item}, {"on", on}});
}
TestAction dialog_mode(bool scripted) {
  return make(ActionKind::DialogMode, {{"mode", scripted ? "scripted" : "native"}});
}
TestAction assert_presented(std::optional<std::string> title) {
  json members = json::object();
  put_optional(members, "title", title);
  return make(ActionKind::AssertPresented, std::move(members));
}
TestAction respond(std::optional<std::uint64_t> button) {
  // Button 0 is a real choice: presence is tested, so respond(0) sends "button": 0 and only an
  // empty optional sends "dismiss": true.
  if (button) return make(ActionKind::Respond, {{"button", *button}});
  return make(ActionKind::Respond, {{"dismiss", true}});
}
// A third form of the respond operation, with text in place of button or dismiss; all three are
// labelled just "respond".
TestAction respond_text(std::string text) {
  return make(ActionKind::RespondText, {{"text", text}});
}

}  // namespace action
}  // namespace qor_script
