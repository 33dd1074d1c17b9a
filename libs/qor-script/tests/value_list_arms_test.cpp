// The value, list, tree and undo arms against a scripted host: the events and service calls each
// step makes, and the refusals with their texts and retry flags.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arm_cases.hpp"
#include "executor/executor.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace value_list_arms_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::TreeEvent;
using qor_script::Response;
using qor_script::Step;
using qor_testing::Calls;
using qor_testing::FakeAutomationHost;
using Events = std::vector<TreeEvent>;
using qor_script_tests::HostSetup;
using qor_script_tests::RefusalCase;

// Drops the node half of each recorded pair, so the cases compare the kind, payload and order of
// the events and not which node received them.
Events sent(const FakeAutomationHost& host) {
  Events events;
  for (const auto& [node, event] : host.events) events.push_back(event);
  return events;
}

// "p" is a picker with three options, "l" a list, "t" a tree view knowing rows "r1" (7) and
// "r2" (8), "on" a switch that is on.
void items_app_like(FakeAutomationHost& host) {
  qor_testing::FakeNode& picker = host.add("p");
  picker.kind = "qor.picker";
  // Three options make index 2 the last one a select may take and index 3 the first one refused;
  // the refusal cases rely on this count.
  picker.snapshot->options = {"Text", "Number", "Date"};
  host.add("l").kind = "qor.list";
  // Only "t" gets rows. The host treats a node with a row map as a tree view, so "l" can serve as
  // the node for the "no tree at this node" refusals.
  host.add("t").tree_rows = std::map<std::string, std::uint64_t>{{"r1", 7}, {"r2", 8}};
  host.add("on").snapshot->on = true;
}

// An empty events or calls member is a check too: both lists are compared whole, so a step that
// sends or calls anything beyond its row fails.
struct ActCase {
  const char* name;
  Step step;
  Events events;
  Calls calls;
};

TEST(ValueAndListArms, ActThroughEventsOrServices) {
  // The host only records, so each row shows what the executor made of the step. Toggle without a
  // value reads the snapshot, where "on" is true, and sends false. Row keys become handles before
  // the call, so moving "r2" under "r1" at 0 arrives as "move 8 7 0", with "-" standing for an
  // absent parent or position.
  const ActCase cases[] = {
      {"set_value sends changed then committed, out of range unchanged",
       s::SetValue{"p", 250.5},
       {TreeEvent::ValueChanged{250.5}, TreeEvent::ValueCommitted{250.5}},
       {}},
      {"toggle without value flips the flag",
       s::Toggle{"on", std::nullopt},
       {TreeEvent::Toggled{false}},
       {}},
      {"toggle with value", s::Toggle{"on", true}, {TreeEvent::Toggled{true}}, {}},
      {"activate", s::Activate{"l", 4}, {TreeEvent::RowActivated{4}}, {}},
      {"select the last option shows it, then sends the choice",
       s::Select{"p", 2, false},
       {TreeEvent::Selected{2}},
       {"show option 2"}},
      {"select on a list is not bounded", s::Select{"l", 5, false}, {TreeEvent::Selected{5}}, {}},
      {"reorder", s::Reorder{"l", 0, 3}, {}, {"reorder 0 3"}},
      {"delete_row", s::DeleteRow{"l", 2}, {}, {"delete 2"}},
      {"swipe_row defaults to the trailing edge",
       s::SwipeRow{"l", 1, {}, 0, {}, {}},
       {},
       {"swipe 1 trailing 0 -"}},
      {"swipe_row leading with a label",
       s::SwipeRow{"l", 1, "leading", 2, "Pin", "ignored"},
       {},
       {"swipe 1 leading 2 Pin"}},
      {"undo", s::Undo{}, {}, {"undo"}},
      {"redo", s::Redo{}, {}, {"redo"}},
      {"expand sends the row handle",
       s::Expand{"t", "r2", false},
       {TreeEvent::RowExpanded{8, false}},
       {}},
      {"tree_move under a parent", s::TreeMove{"t", "r2", "r1", 0}, {}, {"move 8 7 0"}},
      {"tree_move to the top level end", s::TreeMove{"t", "r1", {}, {}}, {}, {"move 7 - -"}},
  };
  for (const ActCase& c : cases) {
    // A new host for each case keeps the recorded events and calls of one step out of the next
    // comparison.
    FakeAutomationHost host;
    items_app_like(host);
    const Response reply = qor_script::execute_step(host, c.step, 1);
    EXPECT_EQ(reply, qor_script::plain_success()) << c.name << ": " << reply.error.value_or("");
    EXPECT_EQ(sent(host), c.events) << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
  }
}

TEST(ValueAndListArms, RefuseWithTheirTexts) {
  const HostSetup none = [](FakeAutomationHost&) {};
  // The host checks no bounds itself. It hands this text back from the reorder, delete and swipe
  // calls whatever the indices are, so these cases test how the executor wraps a refusal.
  const HostSetup refusing = [](FakeAutomationHost& h) {
    h.list_refusal = "row index out of bounds";
  };
  // The last member is the expected retry flag. It is true in the rows where an element, its
  // snapshot, a tree row or a parent row is missing, and false in the others.
  const RefusalCase cases[] = {
      {"picker index past the options", none, s::Select{"p", 3, false},
       R"(select "p": index 3 is out of range for 3 options)", false},
      {"negative picker index", none, s::Select{"p", -1, false},
       R"(select "p": index -1 is out of range for 3 options)", false},
      {"set_value on nothing", none, s::SetValue{"gone", 1}, R"(no element "gone")", true},
      {"toggle on a vanished node",
       [](FakeAutomationHost& h) { h.nodes["on"].snapshot = std::nullopt; },
       s::Toggle{"on", std::nullopt}, "element vanished", true},
      {"reorder refused", refusing, s::Reorder{"l", 0, 5},
       R"(reorder "l" 0->5: row index out of bounds)", false},
      {"delete refused", refusing, s::DeleteRow{"l", 3},
       R"(delete_row "l" 3: row index out of bounds)", false},
      {"swipe refused", refusing, s::SwipeRow{"l", 9, {}, 0, {}, {}},
       R"(swipe_row "l" 9: row index out of bounds)", false},
      {"swipe edge with a capital", none, s::SwipeRow{"l", 0, "Leading", 0, {}, {}},
       R"(swipe_row "l": edge "Leading" (leading|trailing))", false},
      {"undo without a hook", [](FakeAutomationHost& h) { h.undo_installed = false; }, s::Undo{},
       "no undo stack installed", false},
      {"redo without a hook", [](FakeAutomationHost& h) { h.undo_installed = false; }, s::Redo{},
       "no undo stack installed", false},
      {"expand off a tree", none, s::Expand{"l", "r1", true}, R"(expand "l": no tree at this node)",
       false},
      {"expand an unknown row", none, s::Expand{"t", "r", true}, R"(expand "t": no row "r")", true},
      {"tree_move off a tree", none, s::TreeMove{"l", "r1", {}, {}},
       R"(tree_move "l": no tree at this node)", false},
      {"tree_move an unknown row", none, s::TreeMove{"t", "x", {}, {}},
       R"(tree_move "t": no row "x")", true},
      {"tree_move under an unknown parent", none, s::TreeMove{"t", "r1", "x", {}},
       R"(tree_move "t": no parent row "x")", true},
      {"tree_move refused by the guard",
       [](FakeAutomationHost& h) { h.list_refusal = "move denied by the guard"; },
       s::TreeMove{"t", "r1", {}, {}}, R"(tree_move "t" "r1": move denied by the guard)", false},
  };
  for (const RefusalCase& c : cases) {
    FakeAutomationHost host;
    items_app_like(host);
    // The setup runs after the items exist, because one case clears the snapshot of "on" while
    // items_app_like writes through that snapshot. It is called without a null check, so a case
    // with nothing to change passes none.
    c.setup(host);
    qor_script_tests::expect_refused(c, host);
  }
}

TEST(ValueAndListArms, UndoDrainsAfterTheHookRan) {
  FakeAutomationHost host;
  EXPECT_EQ(qor_script::execute_step(host, s::Undo{}, 1), qor_script::plain_success());
  // The undo call itself is recorded in calls and not in log, so the log holds exactly the one
  // drain.
  EXPECT_EQ(host.log, std::vector<std::string>{"drain"});
}

}  // namespace
}  // namespace value_list_arms_test
