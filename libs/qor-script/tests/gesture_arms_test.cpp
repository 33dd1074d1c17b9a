// The gesture and input arms against a scripted host: the events each step sends, in order, and
// the refusals that send nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "arm_cases.hpp"
#include "executor/executor.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace gesture_arms_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::TreeEvent;
using qor_script::Response;
using qor_script::Step;
using qor_script_tests::RefusalCase;
using qor_testing::FakeAutomationHost;
using Events = std::vector<TreeEvent>;
using Log = std::vector<std::string>;

// Drops the node from the recorded pairs and keeps the sending order, so the cases compare events
// alone.
Events sent(const FakeAutomationHost& host) {
  Events events;
  for (const auto& [node, event] : host.events) events.push_back(event);
  return events;
}

// The node "b" is 120 × 24, so its centre is (60, 12).
struct SequenceCase {
  const char* name;
  Step step;
  Events events;
  Log log;  // empty: not checked
};

// A tap sends one click and one tap per repeat, so repeat 3 gives six events, with one drain
// before the first and one after the last. A drag drains after each event instead. Its events
// carry the position, then the distance from the start: from (10, 10) to (20, 30) in one step, the
// move is at (20, 30) with distance (10, 20). The last number is 0 for the opening event, 1 for a
// move and 2 for the closing one, which repeats the end position.
TEST(GestureArms, SendTheEventsNativeInputWould) {
  const TreeEvent click = TreeEvent::Clicked{};
  // A tap without a point lands on the centre, 120 / 2 and 24 / 2; the case that names (3, 4) gets
  // exactly that point.
  const TreeEvent tap = TreeEvent::Tapped{60, 12};
  // A pan without a step count shares (40, -20) over four updates of (10, -5), and its opening and
  // closing events carry no movement. A pinch to 2 in four steps adds (2 - 1) / 4 each time,
  // giving 1.25, 1.5, 1.75 and 2, and the closing event repeats 2. Modifier names become bits:
  // ctrl with shift gives 3, alt gives 4, and "Ctrl" counts the same as "ctrl".
  const SequenceCase cases[] = {
      {"tap repeat 3 with modifiers",
       s::Tap{"b", false, 3, std::nullopt, {"Ctrl", "shift"}},
       {click, tap, click, tap, click, tap},
       {"drain", "modifiers 3", "event", "event", "event", "event", "event", "event", "drain",
        "modifiers none"}},
      {"tap without modifiers still clears the override",
       s::Tap{"b", false, std::nullopt, qor_script_protocol::Point{3, 4}, {}},
       {click, TreeEvent::Tapped{3, 4}},
       {"drain", "event", "event", "drain", "modifiers none"}},
      {"tap repeat 0 taps once", s::Tap{"b", false, 0, std::nullopt, {}}, {click, tap}, {}},
      {"drag in two steps",
       s::Drag{"b", {0, 0}, {100, 50}, 2, {}},
       {TreeEvent::Dragged{0, 0, 0, 0, 0}, TreeEvent::Dragged{50, 25, 50, 25, 1},
        TreeEvent::Dragged{100, 50, 100, 50, 1}, TreeEvent::Dragged{100, 50, 100, 50, 2}},
       {"event", "drain", "event", "drain", "event", "drain", "event", "drain", "modifiers none"}},
      {"drag from an offset start",
       s::Drag{"b", {10, 10}, {20, 30}, 1, {"alt"}},
       {TreeEvent::Dragged{10, 10, 0, 0, 0}, TreeEvent::Dragged{20, 30, 10, 20, 1},
        TreeEvent::Dragged{20, 30, 10, 20, 2}},
       {"modifiers 4", "event", "drain", "event", "drain", "event", "drain", "modifiers none"}},
      {"pan shares the translation over the updates",
       s::Pan{"b", {40, -20}, std::nullopt},
       {TreeEvent::Panned{0, 0, 60, 12, 0}, TreeEvent::Panned{10, -5, 60, 12, 1},
        TreeEvent::Panned{10, -5, 60, 12, 1}, TreeEvent::Panned{10, -5, 60, 12, 1},
        TreeEvent::Panned{10, -5, 60, 12, 1}, TreeEvent::Panned{0, 0, 60, 12, 2}},
       {}},
      {"pinch grows the scale linearly",
       s::Pinch{"b", 2, 4},
       {TreeEvent::Pinched{1, 60, 12, 0}, TreeEvent::Pinched{1.25, 60, 12, 1},
        TreeEvent::Pinched{1.5, 60, 12, 1}, TreeEvent::Pinched{1.75, 60, 12, 1},
        TreeEvent::Pinched{2, 60, 12, 1}, TreeEvent::Pinched{2, 60, 12, 2}},
       {}},
      {"hover leave at the centre",
       s::Hover{"b", std::nullopt, true},
       {TreeEvent::Hovered{60, 12, 2}},
       {"event", "drain"}},
      {"hover enter at a point",
       s::Hover{"b", qor_script_protocol::Point{1, 2}, false},
       {TreeEvent::Hovered{1, 2, 0}},
       {}},
      {"key carries its own modifier bits and leaves the override alone",
       s::Key{"Return", "b", {"ctrl", "shift"}},
       {TreeEvent::KeyPressed{"Return", 3}},
       {"event", "drain"}},
      {"submit", s::Submit{"b"}, {TreeEvent::Submitted{}}, {"event", "drain"}},
      {"input types the text",
       s::Input{"b", "Milk", std::nullopt, std::nullopt},
       {TreeEvent::TextChanged{"Milk"}},
       {"event", "drain"}},
      {"input without text types the empty text",
       s::Input{"b", {}, {}, {}},
       {TreeEvent::TextChanged{""}},
       {}},
  };
  for (const SequenceCase& c : cases) {
    // The recorded events and log pile up over a host's life, so each case needs a host of its
    // own.
    FakeAutomationHost host;
    host.add("b");
    const Response reply = qor_script::execute_step(host, c.step, 1);
    // Compares the whole reply, not just its ok flag; the error text is there only to explain a
    // mismatch.
    EXPECT_EQ(reply, qor_script::plain_success()) << c.name << ": " << reply.error.value_or("");
    EXPECT_EQ(sent(host), c.events) << c.name;
    if (!c.log.empty()) {
      EXPECT_EQ(host.log, c.log) << c.name;
    }
    // No modifier may stay set once the step is over, or it would leak into the next step. Taps
    // and drags clear the override themselves, and a key step does not set it.
    EXPECT_EQ(host.modifiers, std::nullopt) << c.name;
  }
}

TEST(GestureArms, KeyWithoutIdGoesToTheFocusedNode) {
  FakeAutomationHost host;
  // With no id in the step, the focused node is the only way to a target; the same step is refused
  // when nothing has focus.
  host.focus_holder = host.add("field").id;
  EXPECT_EQ(qor_script::execute_step(host, s::Key{"a", std::nullopt, {}}, 1),
            qor_script::plain_success());
  // Has to stop the test on failure, because the next line indexes the first event.
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, *host.focus_holder);
}

// The closing flag of a case is its retry flag. It is true where the refusal depends on UI state
// that may change, such as an absent, disabled or settling element, and false where the step
// itself can never work, such as the unknown edge "Top" or a repeat of 20000.
TEST(GestureArms, RefusalsSendNothing) {
  const auto none = [](FakeAutomationHost&) {};
  // The limit for repeats and steps is 10000, and 10001 is the smallest count refused. The pan
  // case uses the largest 32-bit value, which a check made after adding to the count could miss by
  // wrapping to a small number.
  const RefusalCase cases[] = {
      {"disabled", [](FakeAutomationHost& h) { h.add("b").snapshot->enabled = false; },
       s::Tap{"b", false, 3, std::nullopt, {"shift"}}, R"("b" is disabled)", true},
      {"zero width",
       [](FakeAutomationHost& h) {
         // The height stays at 9, so a width of zero alone is enough to make the frame invisible.
         h.add("b").frame = qor_core::Rect{0, 0, 0, 9};
       },
       s::Tap{"b", false, {}, {}, {}}, R"("b" has no visible frame)", true},
      {"vanished", [](FakeAutomationHost& h) { h.add("b").snapshot = std::nullopt; },
       s::Tap{"b", false, {}, {}, {}}, "element vanished", true},
      {"settling", [](FakeAutomationHost& h) { h.settled = false; }, s::Tap{"b", false, {}, {}, {}},
       "ui transitions still settling", true},
      {"tap absent", none, s::Tap{"b", false, {}, {}, {}}, R"(no element "b")", true},
      {"submit absent", none, s::Submit{"b"}, R"(no element "b")", true},
      {"input absent", none, s::Input{"b", "x", {}, {}}, R"(no element "b")", true},
      {"nothing focused", none, s::Key{"a", std::nullopt, {}},
       "nothing has focus — name an `id`, or `focus:` a piece first", true},
      {"unknown edge", [](FakeAutomationHost& h) { h.add("b").scrolls = true; },
       s::ScrollTo{"b", "Top", {}, {}},
       R"(scroll_to: unknown edge "Top" (top|bottom|leading|trailing))", false},
      {"not a scroll", [](FakeAutomationHost& h) { h.add("b"); },
       s::ScrollTo{"b", "bottom", {}, {}}, R"(scroll_to: "b" does not support this scroll target)",
       true},
      {"outside every scroll", [](FakeAutomationHost& h) { h.add("b"); },
       s::ScrollTo{"b", {}, {}, {}}, R"(scroll_to: "b" has no enclosing scroll)", true},
      {"tap repeat above the limit", [](FakeAutomationHost& h) { h.add("b"); },
       s::Tap{"b", false, 20000, {}, {"shift"}}, R"(tap "b": repeat 20000 is above 10000)", false},
      {"drag steps above the limit", [](FakeAutomationHost& h) { h.add("b"); },
       s::Drag{"b", {}, {}, 10001, {"shift"}}, R"(drag "b": steps 10001 is above 10000)", false},
      {"pan steps above the limit", [](FakeAutomationHost& h) { h.add("b"); },
       s::Pan{"b", {}, 4294967295u}, R"(pan "b": steps 4294967295 is above 10000)", false},
      {"pinch steps above the limit", [](FakeAutomationHost& h) { h.add("b"); },
       s::Pinch{"b", 2, 10001}, R"(pinch "b": steps 10001 is above 10000)", false},
  };
  for (const RefusalCase& c : cases) {
    FakeAutomationHost host;
    c.setup(host);
    qor_script_tests::expect_refused(c, host);
    // A successful tap logs "modifiers none" even when it names no modifiers, so finding no such
    // line shows that the refusal came before the override was touched at all, including in the
    // cases that ask for shift.
    EXPECT_TRUE(std::find_if(host.log.begin(), host.log.end(),
                             [](const std::string& line) {
                               return line.starts_with("modifiers");
                             }) == host.log.end())
        << c.name << ": the override is left alone";
  }
}

TEST(GestureArms, TapsTheAbsentIfPresentElementWithoutEffect) {
  FakeAutomationHost host;
  // The true is what turns a missing element into a success; the same tap with false is refused
  // with no element "b".
  EXPECT_EQ(qor_script::execute_step(host, s::Tap{"b", true, {}, {}, {}}, 1),
            qor_script::plain_success());
  EXPECT_TRUE(host.events.empty());
}

// An edge name decides the target on its own: "top" with the offsets 5 and 5 still becomes Top.
// Without an edge the offsets are used, and a missing one counts as 0, so a lone 200 becomes
// Offset{0, 200}.
TEST(GestureArms, ScrollToHandsTheTreeItsTarget) {
  using T = qor_core::ScrollTarget;
  struct Case {
    s::ScrollTo step;
    T target;
  };
  const Case cases[] = {
      {{"b", "top", 5, 5}, T{T::Top{}}},           {{"b", "bottom", {}, {}}, T{T::Bottom{}}},
      {{"b", "leading", {}, {}}, T{T::Leading{}}}, {{"b", "trailing", {}, {}}, T{T::Trailing{}}},
      {{"b", {}, {}, 200}, T{T::Offset{0, 200}}},
  };
  for (const Case& c : cases) {
    FakeAutomationHost host;
    host.add("b").scrolls = true;
    EXPECT_EQ(qor_script::execute_step(host, c.step, 1), qor_script::plain_success());
    EXPECT_EQ(host.scroll_targets, std::vector<T>{c.target});
    // The scroll is not logged as an event, so the single drain is the only entry.
    EXPECT_EQ(host.log, Log{"drain"});
  }
  FakeAutomationHost host;
  // With neither edge nor offset the step asks for the element to be revealed. A node for which
  // this is not set gets the "has no enclosing scroll" refusal instead.
  host.add("b").reveals = true;
  EXPECT_EQ(qor_script::execute_step(host, s::ScrollTo{"b", {}, {}, {}}, 1),
            qor_script::plain_success());
  EXPECT_EQ(host.calls, qor_testing::Calls{"reveal"});
}

}  // namespace
}  // namespace gesture_arms_test
