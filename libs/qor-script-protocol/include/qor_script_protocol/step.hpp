/*
 * Carries one automation operation between its JSON form and the code that acts on it. Plain
 * structs in namespace step hold the members, StepVariant lists them in tag order and Step wraps
 * that variant. The op text array uses the same positions, so an operation added, removed or moved
 * has to change in the variant, the array and the count together. A step read by the deserialize
 * functions can be asked for its op text, its element ids or its JSON object without knowing which
 * alternative is active.
 */
#pragma once
// One automation operation: its op name and members, read from and written to JSON.
//
// `Step` is a variant whose alternative index is the operation's tag (0 to 60, catalogue
// order). Members hold their wire defaults after default construction.

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor/json_reader.hpp"

namespace qor_script_protocol {

// [x, y] in logical pixels.
struct Point {
  double x = 0;
  double y = 0;
  // Exact comparison without tolerance; a point holding NaN is unequal even to its own copy.
  friend bool operator==(const Point&, const Point&) = default;
};

// A byte count given as a number or as a text such as "512MiB".
struct MemorySize {
  // The count after the unit is resolved: "512MiB" is 512 * 1024 * 1024 = 536870912. The spelling
  // is not kept, so 1024 and "1KiB" give equal values.
  std::uint64_t bytes = 0;
  friend bool operator==(const MemorySize&, const MemorySize&) = default;
};

// Namespace step declares a struct of the same name, which hides this enum inside that namespace.
enum class DialogMode : std::uint8_t { Native = 0, Scripted = 1 };
// A value-initialised policy is Never, which differs from the OnFailure that RunTests starts with.
enum class ScreenshotPolicy : std::uint8_t { Never = 0, OnFailure = 1, Always = 2 };

using Texts = std::vector<std::string>;

namespace step {

// Members in declaration order, which is also the array form's position order.
#define QOR_STEP_EQ(T) friend bool operator==(const T&, const T&) = default

// Without members, two values of this type are equal; the alternative index alone tells it from
// the other empty operations.
struct IdCatalog {
  QOR_STEP_EQ(IdCatalog);
};
struct IdMounted {
  QOR_STEP_EQ(IdMounted);
};
struct WaitFor {
  std::string id;
  // Unset and 0 stay distinct: an empty optional says that the step named no timeout.
  std::optional<double> timeout_secs;
  QOR_STEP_EQ(WaitFor);
};
struct WaitIdle {
  QOR_STEP_EQ(WaitIdle);
};
struct MemoryUsage {
  // Unset means that no limit was given, while 0 is a limit of zero bytes.
  std::optional<MemorySize> fail_if_above;
  QOR_STEP_EQ(MemoryUsage);
};
struct MemoryWatch {
  // Whole milliseconds, unlike the timeouts in this file, which are fractional seconds: 1.5 s is
  // 1500 here.
  std::uint64_t interval_ms = 0;
  QOR_STEP_EQ(MemoryWatch);
};
// scroll_target resolves the three optionals: edge wins over x and y, and a step with none of them
// gives no target.
struct ScrollTo {
  std::string id;
  // The type holds any text; scroll_target checks it, so "Top" with a capital is refused there.
  std::optional<std::string> edge;
  // Each axis is optional by itself: x = 40 with y unset resolves to the offset (40, 0).
  std::optional<double> x;
  std::optional<double> y;
  QOR_STEP_EQ(ScrollTo);
};
struct Tap {
  std::string id;
  // Written by step_to_value even when false, unlike the same member of Select.
  bool if_present = false;
  std::optional<std::uint32_t> repeat;
  // Unset says that no position was given; a set {0, 0} names a point.
  std::optional<Point> at;
  // Kept as texts, which parse_modifiers folds into flags. Equality works on the texts, so
  // {"ctrl"} and {"cmd"} make unequal steps although both fold to primary.
  Texts modifiers;
  QOR_STEP_EQ(Tap);
};
struct Key {
  std::string key;
  // When unset, step_element_ids has no id to report for this operation.
  std::optional<std::string> id;
  Texts modifiers;
  QOR_STEP_EQ(Key);
};
struct Drag {
  std::string id;
  // Has the type of `to`, so exchanging the two members would still compile but would reverse a
  // drag that is built by position.
  Point from;
  Point to;
  std::optional<std::uint32_t> steps;
  Texts modifiers;
  QOR_STEP_EQ(Drag);
};
struct Hover {
  std::string id;
  std::optional<Point> at;
  bool leave = false;
  QOR_STEP_EQ(Hover);
};
struct Pan {
  std::string id;
  Point by;
  std::optional<std::uint32_t> steps;
  QOR_STEP_EQ(Pan);
};
struct Pinch {
  std::string id;
  // Default construction gives 0 and not 1, so code that builds this step itself has to set the
  // factor.
  double scale = 0;
  std::optional<std::uint32_t> steps;
  QOR_STEP_EQ(Pinch);
};
struct Submit {
  std::string id;
  QOR_STEP_EQ(Submit);
};
struct Input {
  std::string id;
  // text, key and args are separate optionals; the type itself allows several of them, or none, to
  // be set.
  std::optional<std::string> text;
  std::optional<std::string> key;
  // The type accepts any JSON value, so whoever fills it keeps the object rule.
  std::optional<nlohmann::json> args;  // an object
  QOR_STEP_EQ(Input);
};
struct SetValue {
  std::string id;
  double value = 0;
  QOR_STEP_EQ(SetValue);
};
struct Toggle {
  std::string id;
  // Three states: unset names no value, which is not the same as false.
  std::optional<bool> value;
  QOR_STEP_EQ(Toggle);
};
struct Activate {
  std::string id;
  std::uint64_t index = 0;
  QOR_STEP_EQ(Activate);
};
struct Select {
  std::string id;
  // Signed, unlike the index of Activate, so a negative number can be held. Code sharing the two
  // has to convert with care.
  std::int64_t index = 0;
  bool if_present = false;
  QOR_STEP_EQ(Select);
};
struct Reorder {
  std::string id;
  // Exchanging `from` and `to` compiles, as both are plain unsigned numbers, so their order
  // matters wherever this is built by position.
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  QOR_STEP_EQ(Reorder);
};
struct Undo {
  QOR_STEP_EQ(Undo);
};
struct Redo {
  QOR_STEP_EQ(Redo);
};
struct Expand {
  std::string id;
  // A text, as in TreeMove, while DeleteRow and SwipeRow hold their row as a number.
  std::string row;
  // Starts true, so a default step expands and collapsing needs an explicit false.
  bool expanded = true;
  QOR_STEP_EQ(Expand);
};
struct TreeMove {
  std::string id;
  std::string row;
  std::optional<std::string> parent;
  // Optional because 0 is a usable index and cannot also stand for "not given".
  std::optional<std::uint64_t> index;
  QOR_STEP_EQ(TreeMove);
};
struct DeleteRow {
  std::string id;
  std::uint64_t row = 0;
  QOR_STEP_EQ(DeleteRow);
};
struct SwipeRow {
  std::string id;
  std::uint64_t row = 0;
  std::optional<std::string> edge;
  // 0 after default construction, so it cannot show whether an action was given; label and key
  // can, being optionals.
  std::uint64_t action = 0;
  std::optional<std::string> label;
  std::optional<std::string> key;
  QOR_STEP_EQ(SwipeRow);
};
struct WebEval {
  std::string id;
  std::string script;
  std::optional<std::string> contains;
  std::optional<std::string> text;
  std::optional<double> timeout_secs;
  QOR_STEP_EQ(WebEval);
};
struct ContextMenu {
  std::string id;
  bool if_present = false;
  // Reported by step_element_ids when set; item, key and path of this operation are not.
  std::optional<std::string> item_id;
  std::optional<std::string> item;
  std::optional<std::string> key;
  // Has two empty forms that compare unequal: unset, which is written as null, and a set list
  // without entries.
  std::optional<Texts> path;
  QOR_STEP_EQ(ContextMenu);
};
struct Menu {
  // Optional here, whereas ContextMenu has an id in every step.
  std::optional<std::string> id;
  std::optional<std::string> item;
  std::optional<std::string> key;
  std::optional<Texts> path;
  QOR_STEP_EQ(Menu);
};
struct Toolbar {
  // Reported by step_element_ids although it is not called an id; the item of Menu and of
  // ContextMenu is not reported.
  std::string item;
  std::optional<std::string> text;
  std::optional<std::string> key;
  std::optional<nlohmann::json> args;  // an object
  // Unset, true and false are three separate states, so test has_value() before reading it as a
  // flag.
  std::optional<bool> on;
  std::optional<std::uint64_t> index;
  bool submit = false;
  QOR_STEP_EQ(Toolbar);
};
// Has the same member as AssertMissing and AssertHidden. They stay separate types because the type
// picks the alternative, and with it the op, when a Step is made from one.
struct AssertVisible {
  std::string id;
  QOR_STEP_EQ(AssertVisible);
};
struct AssertMissing {
  std::string id;
  QOR_STEP_EQ(AssertMissing);
};
struct AssertHidden {
  std::string id;
  QOR_STEP_EQ(AssertHidden);
};
struct AssertText {
  std::string id;
  std::optional<std::string> text;
  std::optional<std::string> key;
  std::optional<nlohmann::json> args;  // an object
  std::optional<double> timeout_secs;
  QOR_STEP_EQ(AssertText);
};
struct AssertValue {
  std::string id;
  // Not optional: null is a value to assert and no sign of absence. Default construction holds
  // null too.
  nlohmann::json value;  // any JSON value, null included
  QOR_STEP_EQ(AssertValue);
};
struct AssertFrame {
  std::string id;
  // The optional measures are independent, and an unset one differs from an expected 0.
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> x;
  std::optional<double> y;
  // A second element id, reported by step_element_ids in addition to `id`.
  std::optional<std::string> relative_to;
  std::optional<double> tolerance;
  QOR_STEP_EQ(AssertFrame);
};
struct SamplePixel {
  std::string id;
  double x = 0;
  double y = 0;
  std::string color;
  // One byte, so 0 to 255, while the tolerance of AssertFrame is a double. Widen it before
  // streaming, or it prints as a character.
  std::optional<std::uint8_t> tolerance;
  QOR_STEP_EQ(SamplePixel);
};
struct AssertOpenedUrl {
  std::string url;
  QOR_STEP_EQ(AssertOpenedUrl);
};
struct AssertAnnounced {
  std::string text;
  QOR_STEP_EQ(AssertAnnounced);
};
struct AssertNative {
  std::string id;
  std::optional<std::string> text;
  // A number that is not finite is written as null, just like an unset one, so the JSON object
  // cannot tell the two apart.
  std::optional<double> number;
  std::optional<bool> checked;
  std::optional<bool> enabled;
  std::optional<bool> visible;
  QOR_STEP_EQ(AssertNative);
};
struct AssertNoPlaceholders {
  Texts allow;
  QOR_STEP_EQ(AssertNoPlaceholders);
};
struct CloseWindow {
  std::optional<std::string> window;
  QOR_STEP_EQ(CloseWindow);
};
struct Screenshot {
  std::string name;
  std::optional<std::string> window;
  // Starts true, so code that wants the other mode has to clear it explicitly.
  bool in_process = true;
  QOR_STEP_EQ(Screenshot);
};
struct Pause {
  // Fractional seconds: 0.25 is 250 ms.
  double secs = 0;
  QOR_STEP_EQ(Pause);
};
struct DeepLink {
  std::string url;
  QOR_STEP_EQ(DeepLink);
};
struct OpenUrl {
  std::string url;
  QOR_STEP_EQ(OpenUrl);
};
struct Navigate {
  std::string route;
  QOR_STEP_EQ(Navigate);
};
struct NavBack {
  bool native = false;
  QOR_STEP_EQ(NavBack);
};
struct AssertRoute {
  std::string route;
  QOR_STEP_EQ(AssertRoute);
};
// From here on the plain name inside this namespace means this struct. The field therefore spells
// out the enum's full path; without it the member would name its own, still incomplete, type.
struct DialogMode {
  qor_script_protocol::DialogMode mode = qor_script_protocol::DialogMode::Native;
  QOR_STEP_EQ(DialogMode);
};
struct AssertNotPresented {
  QOR_STEP_EQ(AssertNotPresented);
};
struct AssertPresented {
  std::optional<std::string> title;
  QOR_STEP_EQ(AssertPresented);
};
struct Respond {
  // Nothing in the type forces a single choice: button, text, path and dismiss can be set
  // together, and a new record sets none.
  std::optional<std::int64_t> button;
  std::optional<std::string> text;
  std::optional<std::string> path;
  bool dismiss = false;
  QOR_STEP_EQ(Respond);
};
struct A11yAudit {
  std::optional<std::string> id;
  QOR_STEP_EQ(A11yAudit);
};
struct Tests {
  QOR_STEP_EQ(Tests);
};
struct RunTests {
  Texts filter;
  // Starts as OnFailure, so leaving it out is not the same as asking for no shots.
  ScreenshotPolicy shots = ScreenshotPolicy::OnFailure;
  std::optional<double> timeout_secs;
  std::optional<double> case_timeout_secs;
  QOR_STEP_EQ(RunTests);
};
struct Focus {
  std::string id;
  // Optional so that a step without the member stays distinct from an explicit true or false.
  std::optional<bool> focused;
  QOR_STEP_EQ(Focus);
};
struct AssertFocused {
  std::string id;
  std::optional<bool> focused;
  QOR_STEP_EQ(AssertFocused);
};
struct ExpectExit {
  std::optional<double> within;
  QOR_STEP_EQ(ExpectExit);
};
struct SizeClass {
  std::string width;
  std::optional<std::string> height;
  QOR_STEP_EQ(SizeClass);
};
struct Resize {
  // Width and height are separate optionals, so a step can give one without the other, or restore
  // with neither.
  std::optional<double> width;
  std::optional<double> height;
  bool restore = false;
  QOR_STEP_EQ(Resize);
};

#undef QOR_STEP_EQ

}  // namespace step

using StepVariant =
    std::variant<step::IdCatalog, step::IdMounted, step::WaitFor, step::WaitIdle, step::MemoryUsage,
                 step::MemoryWatch, step::ScrollTo, step::Tap, step::Key, step::Drag, step::Hover,
                 step::Pan, step::Pinch, step::Submit, step::Input, step::SetValue, step::Toggle,
                 step::Activate, step::Select, step::Reorder, step::Undo, step::Redo, step::Expand,
                 step::TreeMove, step::DeleteRow, step::SwipeRow, step::WebEval, step::ContextMenu,
                 step::Menu, step::Toolbar, step::AssertVisible, step::AssertMissing,
                 step::AssertHidden, step::AssertText, step::AssertValue, step::AssertFrame,
                 step::SamplePixel, step::AssertOpenedUrl, step::AssertAnnounced,
                 step::AssertNative, step::AssertNoPlaceholders, step::CloseWindow,
                 step::Screenshot, step::Pause, step::DeepLink, step::OpenUrl, step::Navigate,
                 step::NavBack, step::AssertRoute, step::DialogMode, step::AssertNotPresented,
                 step::AssertPresented, step::Respond, step::A11yAudit, step::Tests, step::RunTests,
                 step::Focus, step::AssertFocused, step::ExpectExit, step::SizeClass, step::Resize>;

// A step is its variant. Copying, moving, comparing and destroying one visits every operation,
// so those are compiled once, out of line, rather than in each file that passes steps around.
struct Step : StepVariant {
  using StepVariant::StepVariant;
  using StepVariant::operator=;
  // A default variant holds its first alternative, so a new Step is an IdCatalog and not an empty
  // marker. Code that needs "no step yet" wraps it in std::optional, as read_request does.
  Step() noexcept;
  // Copies texts, lists and JSON values, so it may allocate and throw; prefer a move where the
  // source is no longer needed.
  Step(const Step& other);
  // The noexcept matters to std::vector<Step>: on growth it moves elements whose move cannot throw
  // and would otherwise copy them.
  Step(Step&& other) noexcept;
  Step& operator=(const Step& other);
  Step& operator=(Step&& other) noexcept;
  // Not virtual, and neither is the variant's, so a Step must not be deleted through a StepVariant
  // pointer.
  ~Step();
  friend bool operator==(const Step& a, const Step& b);
};

// Also sizes kStepOps. An array accepts fewer initialisers than its size and fills the rest with
// empty texts, so a forgotten op text still compiles, while one too many does not.
inline constexpr std::size_t kStepOpCount = 61;
// Stops the build when an alternative is added without raising the count. It compares numbers of
// entries and not order, so two exchanged alternatives pass and their tags would then name each
// other's op.
static_assert(std::variant_size_v<StepVariant> == kStepOpCount);

// Op texts by tag.
inline constexpr std::array<std::string_view, kStepOpCount> kStepOps = {"id_catalog",
                                                                        "id_mounted",
                                                                        "wait_for",
                                                                        "wait_idle",
                                                                        "memory_usage",
                                                                        "memory_watch",
                                                                        "scroll_to",
                                                                        "tap",
                                                                        "key",
                                                                        "drag",
                                                                        "hover",
                                                                        "pan",
                                                                        "pinch",
                                                                        "submit",
                                                                        "input",
                                                                        "set_value",
                                                                        "toggle",
                                                                        "activate",
                                                                        "select",
                                                                        "reorder",
                                                                        "undo",
                                                                        "redo",
                                                                        "expand",
                                                                        "tree_move",
                                                                        "delete_row",
                                                                        "swipe_row",
                                                                        "web_eval",
                                                                        "context_menu",
                                                                        "menu",
                                                                        "toolbar",
                                                                        "assert_visible",
                                                                        "assert_missing",
                                                                        "assert_hidden",
                                                                        "assert_text",
                                                                        "assert_value",
                                                                        "assert_frame",
                                                                        "sample_pixel",
                                                                        "assert_opened_url",
                                                                        "assert_announced",
                                                                        "assert_native",
                                                                        "assert_no_placeholders",
                                                                        "close_window",
                                                                        "screenshot",
                                                                        "pause",
                                                                        "deep_link",
                                                                        "open_url",
                                                                        "navigate",
                                                                        "nav_back",
                                                                        "assert_route",
                                                                        "dialog_mode",
                                                                        "assert_not_presented",
                                                                        "assert_presented",
                                                                        "respond",
                                                                        "a11y_audit",
                                                                        "tests",
                                                                        "run_tests",
                                                                        "focus",
                                                                        "assert_focused",
                                                                        "expect_exit",
                                                                        "size_class",
                                                                        "resize"};

// The op text of a step.
std::string_view step_op_name(const Step& step) noexcept;

// The tag of an op text (case-sensitive), or nothing.
std::optional<std::size_t> step_tag(std::string_view op) noexcept;

// "Tap", "AssertNoPlaceholders", "A11yAudit": the op text in upper camel case.
std::string step_display_name(std::size_t tag);

// Reads one step (object or array form) from the reader positioned at its value. Errors carry
// the reader's wording and position; nothing of a refused step is kept.
qor::JsonResult<Step> deserialize_step(qor::JsonReader& reader);

// The same rules for a value that is already parsed; errors carry no position.
qor::JsonResult<Step> deserialize_step_content(const nlohmann::json& value);

// The step as a JSON object: "op" and every declared member (absent optionals and numbers that
// are not finite as null; `if_present` of select and `native` of nav_back only when true).
nlohmann::json step_to_value(const Step& step);

// Element ids the step names: "id", "relative_to", "item_id" when they hold strings, then the
// toolbar's `item`.
std::vector<std::string> step_element_ids(const Step& step);

}  // namespace qor_script_protocol
