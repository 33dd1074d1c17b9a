// The assertion arms against a scripted host: what passes, what fails with which text, and what
// succeeds with the names of the native fields that could not be read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "executor/executor.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace assertion_arms_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::NativeInspection;
using qor_core::Rect;
using qor_script::Response;
using qor_script::Step;
using qor_testing::FakeAutomationHost;
using HostSetup = std::function<void(FakeAutomationHost&)>;

// U+2068 and U+2069 are the invisible Unicode marks that isolate the direction of a run of text.
// The cases expect "Hello Ann" to equal this string, and the failure for "Hello Bob" to quote the
// found text without the marks.
const std::string kIsolated = "Hello \u2068Ann\u2069";

// Sets the bounds alone. Whatever else a case needs from the native record, such as native_checks,
// its own set-up turns on.
NativeInspection with_bounds(Rect bounds) {
  NativeInspection native;
  native.bounds = bounds;
  return native;
}

// "s" a slider at 3.4 showing "3.4"; "x" 101 × 20 at (10, 30) with no native widget; "w" the same
// frame with native bounds 100 × 20 at (12, 40); "ref" at (10, 10) natively (12, 20); "label"
// shows kIsolated; "hidden" has no frame; "a" is drawn by a native widget with checks on.
void scene(FakeAutomationHost& host) {
  // Each reference returned by add is finished with before the next node is added, so the scene
  // does not lean on references surviving an insertion.
  qor_testing::FakeNode& slider = host.add("s");
  slider.snapshot->value = 3.4;
  slider.snapshot->text = "3.4";
  host.add("x").frame = Rect{10, 30, 101, 20};
  qor_testing::FakeNode& native = host.add("w");
  native.frame = Rect{10, 30, 101, 20};
  // The two rectangles of "w" differ so that a failure tells which one was compared. Against 100 ×
  // 20 at (10, 30), the Qor width 101 is off by 1 and passes the default tolerance, while native x
  // is off by 2 and native y by 10, so just those two are named.
  native.native = with_bounds(Rect{12, 40, 100, 20});
  qor_testing::FakeNode& ref = host.add("ref");
  ref.frame = Rect{10, 10, 50, 10};
  ref.native = with_bounds(Rect{12, 20, 50, 10});
  host.add("label").snapshot->text = kIsolated;
  // The node stays in the tree but has no frame, which separates two checks: AssertMissing must
  // fail on it because it is present, AssertHidden must pass because it is not shown.
  host.add("hidden").frame = std::nullopt;
}

// One row: `setup` adjusts the host after scene() has filled it, so it may edit the scene's nodes
// but must not count on an empty tree.
struct Case {
  const char* name;
  HostSetup setup;
  Step step;
  Response expected;
};

// Replies are compared as the JSON line a client would read, so a mismatch prints both lines in
// full, with the error text, the retry flag and the data.
std::string line_of(const Response& reply) {
  std::string out;
  qor_script_protocol::write_response_json(reply, out);
  return out;
}

// Retryable by default, since an assertion that fails now may hold a moment later. The audit's
// mismatches are the exception in these tests and pass false.
Response fails(const char* text, bool retryable = true) {
  return qor_script::failure_reply(text, retryable);
}

// A native field that cannot be read does not fail the check: the reply is still a success, and
// its data names the fields in the order given here.
Response unread(std::vector<std::string> names) {
  return qor_script::success_with_data({{"unread", names}});
}

// Position checks against a reference subtract its origin in each rectangle separately. For "w"
// against "ref", Qor gives (10-10, 30-10) and native gives (12-12, 40-20), both (0, 20), so the
// check passes. Against "x", Qor y is 30-30 = 0, and as "x" has no native bounds the failure
// speaks of Qor alone.
TEST(AssertionArms, AnswerEachCheck) {
  const HostSetup none = [](FakeAutomationHost&) {};
  const Response ok = qor_script::plain_success();
  // The two numeric value rows sit on either side of the limit: 3.4 is accepted for 3, a
  // difference of 0.4, while 3.5 is refused. Width 101 against 100 passes with the default
  // tolerance and fails once the row sets it to 0.5.
  const Case cases[] = {
      {"visible", none, s::AssertVisible{"s"}, ok},
      {"visible without a frame", none, s::AssertVisible{"hidden"},
       fails(R"("hidden" has no visible frame)")},
      {"missing absent", none, s::AssertMissing{"zz"}, ok},
      {"missing present though hidden", none, s::AssertMissing{"hidden"},
       fails(R"(element "hidden" is present)")},
      {"hidden absent", none, s::AssertHidden{"zz"}, ok},
      {"hidden without a frame", none, s::AssertHidden{"hidden"}, ok},
      {"hidden but sized counts as shown", none, s::AssertHidden{"w"},
       fails(R"(element "w" is shown)")},
      {"hidden natively with checks on",
       [](FakeAutomationHost& h) {
         // "w" still has its frame, so it is the native widget's own visible=false, with checks
         // on, that makes it count as hidden. The arrow needs the native record that scene() gave
         // this node.
         h.nodes["w"].native->native_checks = true;
         h.nodes["w"].native->visible = false;
       },
       s::AssertHidden{"w"}, ok},
      {"text across isolation marks", none, s::AssertText{"label", "Hello Ann", {}, {}, {}}, ok},
      {"text differs", none, s::AssertText{"label", "Hello Bob", {}, {}, {}},
       fails(R"("label": expected "Hello Bob", found "Hello Ann")")},
      {"absent text is the empty text", none, s::AssertText{"s", {}, {}, {}, {}},
       fails(R"("s": expected "", found "3.4")")},
      {"value 3 against 3.4", none, s::AssertValue{"s", 3}, ok},
      {"value 3 against 3.5", [](FakeAutomationHost& h) { h.nodes["s"].snapshot->value = 3.5; },
       s::AssertValue{"s", 3}, fails(R"("s": expected 3, probe text="3.4" value=3.5 flag=false)")},
      {"value as text", none, s::AssertValue{"s", "3.4"}, ok},
      {"value as flag", none, s::AssertValue{"s", true},
       fails(R"("s": expected true, probe text="3.4" value=3.4 flag=false)")},
      {"value null never equals", none, s::AssertValue{"s", nullptr},
       fails(R"("s": expected null, probe text="3.4" value=3.4 flag=false)")},
      {"frame within the default tolerance, no native bounds", none,
       s::AssertFrame{"x", 100, {}, {}, {}, {}, {}}, unread({"frame"})},
      {"frame off by more than the tolerance", none, s::AssertFrame{"x", 100, {}, {}, {}, {}, 0.5},
       fails(R"("x": Qor width 101.0 ≠ 100)")},
      {"frame checks both rectangles", none, s::AssertFrame{"w", 100, 20, 10, 30, {}, {}},
       fails(R"("w": native x 12.0 ≠ 10; native y 40.0 ≠ 30)")},
      {"frame both rectangles agree", none, s::AssertFrame{"w", 101, 20, {}, {}, {}, {}}, ok},
      {"frame relative to a reference", none, s::AssertFrame{"w", {}, {}, 0, 20, "ref", {}}, ok},
      {"frame relative to a reference without native bounds", none,
       s::AssertFrame{"w", {}, {}, 0, 20, "x", {}}, fails(R"("w": Qor y 0.0 ≠ 20)")},
      {"frame of a node without one", none, s::AssertFrame{"hidden", 1, {}, {}, {}, {}, {}},
       fails(R"("hidden" has no frame)")},
      {"frame relative to a node without one", none,
       s::AssertFrame{"x", 1, {}, {}, {}, "hidden", {}}, fails(R"("hidden" has no frame)")},
      {"opened url", [](FakeAutomationHost& h) { h.urls = {"https://a.example/"}; },
       s::AssertOpenedUrl{"https://a.example/"}, ok},
      {"url not opened", [](FakeAutomationHost& h) { h.urls = {"https://a.example/"}; },
       s::AssertOpenedUrl{"https://b.example/"},
       fails(R"("https://b.example/" was not opened (opened: ["https://a.example/"]))")},
      {"announced across isolation marks",
       [](FakeAutomationHost& h) { h.announced = {"Saved Ann"}; },
       s::AssertAnnounced{"Saved \u2068Ann\u2069"}, ok},
      {"announcement carrying isolation marks",
       [](FakeAutomationHost& h) { h.announced = {"Saved \u2068Ann\u2069"}; },
       s::AssertAnnounced{"Saved Ann"}, ok},
      {"not announced", none, s::AssertAnnounced{"Saved"},
       fails(R"("Saved" was not announced (announced: []))")},
      {"only allowed placeholders", [](FakeAutomationHost& h) { h.placeholders = {"qor.canvas"}; },
       s::AssertNoPlaceholders{{"qor.canvas"}}, ok},
      {"other placeholders fail",
       [](FakeAutomationHost& h) {
         // The allowed kind must be left out of the failure while the other two are listed in
         // their order, joined by a comma.
         h.placeholders = {"qor.canvas", "qor.map", "qor.web"};
       },
       s::AssertNoPlaceholders{{"qor.canvas"}},
       fails("rendered a placeholder for qor.map, qor.web — no renderer on this backend. Enable "
             "the piece's feature for this toolkit, or add the kind to `allow:` if the gap is "
             "intended.")},
      {"audit of an unknown id", none, s::A11yAudit{"zz"}, fails(R"(a11y_audit: no element "zz")")},
      {"audit of a node without a native widget", none, s::A11yAudit{"x"},
       fails(R"(a11y_audit: no element "x")")},
      {"audit without native checks passes", none, s::A11yAudit{}, ok},
  };
  // A fresh host for each row keeps one row's edits from reaching the next. scene() has to run
  // before the row's set-up, which reaches into the nodes by name.
  for (const Case& c : cases) {
    FakeAutomationHost host;
    scene(host);
    c.setup(host);
    EXPECT_EQ(line_of(qor_script::execute_step(host, c.step, 1)), line_of(c.expected)) << c.name;
  }
}

// The number check has a tolerance: 0.5004 passes against 0.5, while 0.6 is reported. A
// disagreement with the tree's own enabled flag ends the check early, which is why the wrong text
// "Eggs" is absent from that row's message.
TEST(AssertionArms, NativeChecksCompareWhatTheWidgetShows) {
  // `visible` is not set in this record. The row that asks for it relies on that to get "unread"
  // instead of a mismatch.
  NativeInspection native;
  native.text = "Milk";
  native.number = 0.5;
  native.checked = true;
  native.enabled = true;
  const HostSetup none = [](FakeAutomationHost&) {};
  const Case cases[] = {
      {"all readable and equal", none, s::AssertNative{"n", "Milk", 0.5004, true, true, {}},
       qor_script::plain_success()},
      {"visibility unknown is unread", none, s::AssertNative{"n", {}, {}, {}, {}, false},
       unread({"visible"})},
      {"mismatches listed in field order", none, s::AssertNative{"n", "Eggs", 0.6, false, {}, {}},
       fails(R"("n": native text "Milk" ≠ expected "Eggs"; native number 0.5 ≠ expected 0.6; )"
             R"(native checked true ≠ expected false)")},
      {"the tree's enabled flag first",
       [](FakeAutomationHost& h) { h.nodes["n"].snapshot->enabled = false; },
       s::AssertNative{"n", "Eggs", {}, {}, true, {}},
       fails(R"("n": Qor has enabled=false, expected true)")},
      {"no native widget: everything unread",
       [](FakeAutomationHost& h) { h.nodes["n"].native = std::nullopt; },
       s::AssertNative{"n", "Milk", 1, true, true, true},
       unread({"text", "number", "checked", "enabled", "visible"})},
  };
  for (const Case& c : cases) {
    FakeAutomationHost host;
    // The native record goes in before the row's set-up, so a row can change the node or take the
    // widget away again.
    host.add("n").native = native;
    c.setup(host);
    EXPECT_EQ(line_of(qor_script::execute_step(host, c.step, 1)), line_of(c.expected)) << c.name;
  }
}

// The identifier equals the node's id and draws no complaint, while role, label and value text
// each give one entry. The replies are compared as objects, and the expected one is not retryable.
TEST(AssertionArms, AuditComparesWhereTheBackendAllowsIt) {
  FakeAutomationHost host;
  NativeInspection native;
  native.native_checks = true;
  native.native_identifier = "b";
  native.native_role = qor_core::AccessibilityRole::Toggle;
  qor_testing::FakeNode& button = host.add("b");
  button.native = native;
  button.accessibility.role = qor_core::AccessibilityRole::Button;
  button.accessibility.label = "Add";
  button.accessibility.value_text = "on";
  NativeInspection off = native;
  // This copy lacks an identifier and still carries the Toggle role. As the expected text below is
  // exact, it also proves that nothing about "gone" was reported.
  off.native_identifier = std::nullopt;
  off.visible = false;  // not visible: not audited
  host.add("gone").native = off;
  EXPECT_EQ(
      qor_script::execute_step(host, s::A11yAudit{}, 1),
      fails(R"(a11y_audit: b: role Toggle ≠ expected Button; b: label None ≠ expected "Add"; )"
            R"(b: value None ≠ expected "on")",
            false));
}

// The verdict must follow the host's list as it changes between two steps. The read count of 2
// shows one read per step, so an answer kept from the first step would fail here.
TEST(AssertionArms, PlaceholdersAreReadAfreshEveryTime) {
  FakeAutomationHost host;
  EXPECT_TRUE(qor_script::execute_step(host, s::AssertNoPlaceholders{}, 1).ok);
  host.placeholders = {"qor.map"};
  EXPECT_FALSE(qor_script::execute_step(host, s::AssertNoPlaceholders{}, 1).ok);
  EXPECT_EQ(host.placeholder_reads, 2);
}

}  // namespace
}  // namespace assertion_arms_test
