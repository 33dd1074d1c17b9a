#pragma once
// The handle through which an in-process conformance test acts on the running application. Each
// action becomes one ordinary step, run on the main thread exactly as a remote driver's step
// would be, and retried for a while when its failure may still come right. Main thread only.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/async.hpp"
#include "qor/expected.hpp"
#include "qor_core/conformance_records.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_script {

// The 48 kinds of action a test can take.
enum class ActionKind : std::uint8_t {
  Tap,
  Input,
  Toggle,
  SetValue,
  Select,
  Focus,
  Submit,
  Navigate,
  WaitIdle,
  Pause,
  Screenshot,
  AssertText,
  AssertVisible,
  AssertMissing,
  AssertHidden,
  Hover,
  HoverLeave,
  Pan,
  Pinch,
  Drag,
  TapAt,
  Key,
  AssertAnnounced,
  AssertNumber,
  AssertChecked,
  AssertFocused,
  AssertRoute,
  A11yAudit,
  AssertNative,
  AssertFrame,
  SamplePixel,
  AssertOpenedUrl,
  Activate,
  Reorder,
  DeleteRow,
  SwipeRow,
  ScrollTo,
  Expand,
  NavBack,
  TreeMove,
  ContextMenu,
  Menu,
  Toolbar,
  ToolbarToggle,
  DialogMode,
  AssertPresented,
  Respond,
  RespondText,
};
inline constexpr std::size_t kActionKindCount = 48;

// One action: its kind and the step members it sets, by name, in their JSON form. A pause
// carries its seconds instead.
struct TestAction {
  ActionKind kind = ActionKind::WaitIdle;
  nlohmann::json members = nlohmann::json::object();
  double pause_secs = 0;
};

// The values a native check looks at; absent ones are not checked.
struct NativeExpectation {
  std::optional<std::string> text;
  std::optional<double> number;
  std::optional<bool> checked;
  std::optional<bool> enabled;
  std::optional<bool> visible;
};

// The frame an AssertFrame checks; absent values are not checked.
struct FrameExpectation {
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<std::string> relative_to;
  double tolerance = 1.0;
};

enum class RowEdge : std::uint8_t { Leading, Trailing };

// One builder per kind.
namespace action {
TestAction tap(std::string id);
TestAction input(std::string id, std::string text);
TestAction toggle(std::string id, bool value);
TestAction set_value(std::string id, double value);
TestAction select(std::string id, std::int64_t index);
TestAction focus(std::string id);
TestAction submit(std::string id);
TestAction navigate(std::string route);
TestAction wait_idle();
TestAction pause(double secs);
TestAction screenshot(std::string name);
TestAction assert_text(std::string id, std::string text);
TestAction assert_visible(std::string id);
TestAction assert_missing(std::string id);
TestAction assert_hidden(std::string id);
TestAction hover(std::string id, std::optional<std::pair<double, double>> at = std::nullopt);
TestAction hover_leave(std::string id);
TestAction pan(std::string id, double dx, double dy);
TestAction pinch(std::string id, double scale);
TestAction drag(std::string id, std::pair<double, double> from, std::pair<double, double> to);
TestAction tap_at(std::string id, double x, double y);
TestAction key(std::string key, std::optional<std::string> id = std::nullopt);
TestAction assert_announced(std::string text);
TestAction assert_number(std::string id, double value);
TestAction assert_checked(std::string id, bool value);
TestAction assert_focused(std::string id, bool focused);
TestAction assert_route(std::string route);
TestAction a11y_audit(std::optional<std::string> id = std::nullopt);
TestAction assert_native(std::string id, const NativeExpectation& expected);
TestAction assert_frame(std::string id, const FrameExpectation& expected);
TestAction sample_pixel(std::string id, double x, double y, std::string color);
TestAction assert_opened_url(std::string url);
TestAction activate(std::string id, std::uint64_t index);
TestAction reorder(std::string id, std::uint64_t from, std::uint64_t to);
TestAction delete_row(std::string id, std::uint64_t row);
TestAction swipe_row(std::string id, std::uint64_t row, std::uint64_t action, RowEdge edge);
TestAction scroll_to(std::string id, std::string edge);
TestAction expand(std::string id, std::string row, bool expanded);
TestAction nav_back();
TestAction tree_move(std::string id, std::string row, std::uint64_t index,
                     std::optional<std::string> parent = std::nullopt);
TestAction context_menu(std::string id, std::string item);
TestAction menu(std::string id);
TestAction toolbar(std::string item);
TestAction toolbar_toggle(std::string item, bool on);
TestAction dialog_mode(bool scripted);
TestAction assert_presented(std::optional<std::string> title = std::nullopt);
// A button by its number, or none: dismiss.
TestAction respond(std::optional<std::uint64_t> button);
TestAction respond_text(std::string text);
}  // namespace action

// Success, or the failure text.
using DriverResult = qor::Expected<qor::Unit>;

// What one test gathers for its row in the report.
struct CaseLists {
  std::vector<std::pair<std::string, qor_core::Bytes>> shots;  // in capture order
  std::vector<std::string> native_unread;                      // in the order found
};

// A shared handle; copies act for the same test and fill the same lists.
class TestDriver {
 public:
  explicit TestDriver(std::shared_ptr<CaseLists> lists) : lists_(std::move(lists)) {}
  // The action's future: inert until polled; dropping it abandons the action.
  qor::BoxedFuture<DriverResult> operator()(TestAction action) const;
  const std::shared_ptr<CaseLists>& lists() const { return lists_; }

 private:
  std::shared_ptr<CaseLists> lists_;
};

// Ends a test body with a failure text: notes the text for the run and answers false.
bool fail_test(std::string text);

}  // namespace qor_script

// What a test body receives.
struct qor_core::ConformanceRunContext {
  qor_script::TestDriver driver;
};
