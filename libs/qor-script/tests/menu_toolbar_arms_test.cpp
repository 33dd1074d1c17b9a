// The menu, context-menu, toolbar and web_eval arms against a scripted host: which command runs
// with which event, and the refusals with their texts and retry flags.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "arm_cases.hpp"
#include "executor/executor.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace menu_toolbar_arms_test {
namespace {

namespace s = qor_script_protocol::step;
namespace menu = qor_core::menu;
using qor_core::MenuItem;
using qor_core::ToolbarEvent;
using qor_core::TreeEvent;
using qor_script::Response;
using qor_script::Step;
using qor_script_tests::HostSetup;
using qor_script_tests::RefusalCase;
using qor_testing::Calls;
using qor_testing::FakeAutomationHost;

// The command is the number a test later looks for, as in "menu 12". Command 0 marks an item
// without one, which the executor refuses as native.
MenuItem action(std::string label, std::uint64_t command, std::optional<std::string> id = {},
                std::optional<qor_core::MenuRole> role = {}, bool enabled = true) {
  menu::Action a;
  a.label = std::move(label);
  a.command = command;
  a.element_id = std::move(id);
  a.role = role;
  a.enabled = enabled;
  return MenuItem{a};
}

MenuItem submenu(std::string title, std::vector<MenuItem> entries) {
  return MenuItem{menu::Submenu{std::move(title), std::move(entries), std::nullopt}};
}

// File ▸ Recent ▸ Open (10), File ▸ Close (11, disabled), Edit ▸ Open (12), Edit ▸ Bearbeiten
// rückgängig (13, the undo role), Edit ▸ Native (0), top-level Help (14, id "help_item").
std::vector<MenuItem> menu_bar() {
  // "Open" appears under both Recent and Edit, so the label alone is ambiguous and a path has to
  // decide. The undo item has a German label, so a lookup by the key qor_undo can succeed only
  // through its role.
  return {submenu("File",
                  {submenu("Recent", {action("Open", 10)}), action("Close", 11, {}, {}, false)}),
          submenu("Edit", {action("Open", 12),
                           action("Bearbeiten rückgängig", 13, {}, qor_core::MenuRole::Undo),
                           action("Native", 0)}),
          action("Help", 14, "help_item")};
}

qor_core::ItemSpec bar_item(std::string id, qor_core::ItemKind kind, std::uint64_t command,
                            bool enabled = true) {
  qor_core::ItemSpec item;
  item.id = std::move(id);
  item.kind = std::move(kind);
  item.command = command;
  item.enabled = enabled;
  return item;
}

// Gives the host one toolbar item for each kind of answer: a plain button, a picker, a toggle, a
// search field, a disabled button and a button without a command. The preferences command 90 is
// set on the host only and appears in no menu. The node "row" has a context menu and "plain" has
// none.
void items_app_like(FakeAutomationHost& host) {
  host.menu_bar = menu_bar();
  host.standard_commands.preferences = 90;
  host.add("row").context_menu =
      std::vector<MenuItem>{action("Rename", 20, "rename_row"), action("Delete", 21)};
  host.add("plain");
  qor_core::item::Picker segments;
  // Two options, so the valid segment indexes are 0 and 1.
  segments.options = {{"A", {}}, {"B", {}}};
  host.toolbar = {bar_item("tb_add", qor_core::item::Button{}, 30),
                  bar_item("seg", segments, 31),
                  bar_item("fav", qor_core::item::Toggle{}, 32),
                  bar_item("find", qor_core::item::Search{}, 33),
                  bar_item("off", qor_core::item::Button{}, 34, false),
                  bar_item("dead", qor_core::item::Button{}, 0)};
}

// The calls list holds the commands that must run and the toolbar list the values sent, each with
// its item's command. Both are compared in full, so a list left empty means that nothing of that
// sort may happen.
struct ActCase {
  const char* name;
  HostSetup setup;
  Step step;
  Calls calls;
  std::vector<std::pair<std::uint64_t, ToolbarEvent>> toolbar;
};

TEST(MenuAndToolbarArms, RunTheNamedCommand) {
  const HostSetup none = [](FakeAutomationHost&) {};
  // A path need not be complete: "Recent" alone finds the item under File ▸ Recent. A toolbar
  // button runs its command like a menu item, hence "menu 30". The items that carry a value send
  // it as an event instead: index 1 arrives as the number 1.0, on: false as false, and text with
  // submit as two events, first the text and then Submitted with the same text.
  const ActCase cases[] = {
      {"menu by label under a path",
       none,
       s::Menu{{}, "Open", {}, std::vector<std::string>{"Edit"}},
       {"menu 12"},
       {}},
      {"menu by the innermost of two titles",
       none,
       s::Menu{{}, "Open", {}, std::vector<std::string>{"Recent"}},
       {"menu 10"},
       {}},
      {"menu by standard key under a translated label",
       none,
       s::Menu{{}, {}, "qor_undo", {}},
       {"menu 13"},
       {}},
      {"menu by id", none, s::Menu{"help_item", {}, {}, {}}, {"menu 14"}, {}},
      {"preferences by key though no menu shows it",
       none,
       s::Menu{{}, {}, "qor_preferences", {}},
       {"menu 90"},
       {}},
      {"context menu by id with another label",
       none,
       s::ContextMenu{"row", false, "rename_row", {}, {}, {}},
       {"menu 20"},
       {}},
      {"context menu by label",
       none,
       s::ContextMenu{"row", false, {}, "Delete", {}, {}},
       {"menu 21"},
       {}},
      {"toolbar press", none, s::Toolbar{"tb_add", {}, {}, {}, {}, {}, false}, {"menu 30"}, {}},
      {"toolbar segment",
       none,
       s::Toolbar{"seg", {}, {}, {}, {}, 1, false},
       {},
       {{31, ToolbarEvent(1.0)}}},
      {"toolbar toggle off",
       none,
       s::Toolbar{"fav", {}, {}, {}, false, {}, false},
       {},
       {{32, ToolbarEvent(false)}}},
      {"toolbar text and submit",
       none,
       s::Toolbar{"find", "milk", {}, {}, {}, {}, true},
       {},
       {{33, ToolbarEvent(std::string("milk"))},
        {33, ToolbarEvent(qor_core::toolbar_action::Submitted{"milk"})}}},
  };
  for (const ActCase& c : cases) {
    FakeAutomationHost host;
    items_app_like(host);
    // Runs after the common setup, so a case can override part of it.
    c.setup(host);
    const Response reply = qor_script::execute_step(host, c.step, 1);
    EXPECT_EQ(reply, qor_script::plain_success()) << c.name << ": " << reply.error.value_or("");
    EXPECT_EQ(host.calls, c.calls) << c.name;
    EXPECT_EQ(host.toolbar_events, c.toolbar) << c.name;
  }
}

TEST(MenuAndToolbarArms, ToolbarTextIsShownThenSubmitted) {
  FakeAutomationHost host;
  items_app_like(host);
  ASSERT_TRUE(qor_script::execute_step(host, s::Toolbar{"find", "x", {}, {}, {}, {}, true}, 1).ok);
  // The drain between the two entries lets the effects of the new text run before the submit
  // arrives, so a submit handler sees the state that belongs to that text.
  EXPECT_EQ(host.log, (std::vector<std::string>{"script toolbar", "drain", "toolbar", "drain"}));
}

TEST(MenuAndToolbarArms, SearchFallsBackToTheNavigationSurface) {
  FakeAutomationHost host;
  // This host has no toolbar items, so qor::search can only be answered by the navigation node.
  // The text and the submit then arrive as tree events rather than toolbar events.
  host.search_node = host.add("nav_search").id;
  ASSERT_TRUE(
      qor_script::execute_step(host, s::Toolbar{"qor::search", "milk", {}, {}, {}, {}, true}, 1)
          .ok);
  // Must stop the test on failure, because the lines below index both events.
  ASSERT_EQ(host.events.size(), 2U);
  EXPECT_EQ(host.events[0].second, TreeEvent(TreeEvent::SearchChanged{"milk"}));
  EXPECT_EQ(host.events[1].second, TreeEvent(TreeEvent::SearchSubmitted{"milk"}));
  EXPECT_EQ(host.events[0].second.kind(), qor_core::EventKind::SearchChanged);
  // Neither text nor key is given, and the navigation surface accepts nothing else. Repeating the
  // same step cannot help, so the reply is not retryable.
  const Response bare =
      qor_script::execute_step(host, s::Toolbar{"qor::search", {}, {}, {}, {}, {}, false}, 1);
  EXPECT_EQ(bare.error,
            "toolbar: qor::search rides the navigation surface here, which takes text (or key) "
            "only");
  EXPECT_FALSE(bare.retryable);
}

// A missing item, element or menu is retryable, since it may still appear. A step that names too
// little, is ambiguous or asks for the wrong thing is not. A disabled menu or toolbar item is not
// retryable either, unlike a disabled element in a tap.
TEST(MenuAndToolbarArms, RefuseWithTheirTexts) {
  const HostSetup none = [](FakeAutomationHost&) {};
  // The ambiguous "Open" is answered with the paths of both matches, which the script can copy to
  // choose one. Segment 2 is refused on an item with two segments because the index starts at 0.
  // With its command set to 0, the preferences key finds nothing and is reported under the label
  // "Preferences".
  const RefusalCase cases[] = {
      {"menu names nothing", none, s::Menu{}, "menu: needs `id:`, `item:` or `key:`", false},
      {"ambiguous label", none, s::Menu{{}, "Open", {}, {}},
       R"(menu: "Open" is ambiguous — disambiguate with path: ["File ▸ Recent", "Edit"])", false},
      {"no such label", none, s::Menu{{}, "Paste", {}, {}}, R"(menu: no item "Paste")", true},
      {"no such id", none, s::Menu{"zz", {}, {}, {}}, R"(menu: no item id "zz")", true},
      {"preferences key without the command",
       [](FakeAutomationHost& h) { h.standard_commands.preferences = 0; },
       s::Menu{{}, {}, "qor_preferences", {}}, R"(menu: no item "Preferences")", true},
      {"native item", none, s::Menu{{}, "Native", {}, {}},
       R"(menu: "Native" runs a native selector (no qor action) — not invokable from qorscript)",
       false},
      {"disabled item", none, s::Menu{{}, "Close", {}, {}}, R"(menu: "Close" is disabled)", false},
      {"context menu without a menu", none, s::ContextMenu{"plain", false, {}, "Delete", {}, {}},
       R"(context_menu "plain": the element has no menu)", true},
      {"context menu names nothing", none, s::ContextMenu{"row", false, {}, {}, {}, {}},
       "context_menu: needs `item_id:`, `item:` or `key:`", false},
      {"context menu no item", none, s::ContextMenu{"row", false, {}, "Copy", {}, {}},
       R"(context_menu "row": no item "Copy")", true},
      {"context menu on nothing", none, s::ContextMenu{"gone", false, {}, "Copy", {}, {}},
       R"(no element "gone")", true},
      {"segmented without index", none, s::Toolbar{"seg", {}, {}, {}, {}, {}, false},
       "toolbar: \"seg\" is segmented — say `index: <n>`", false},
      {"segment past the end", none, s::Toolbar{"seg", {}, {}, {}, {}, 2, false},
       R"(toolbar: "seg" has 2 segments, asked for 2)", false},
      {"toggle without on", none, s::Toolbar{"fav", {}, {}, {}, {}, {}, false},
       "toolbar: \"fav\" is a toggle — say `on: true` or `on: false`", false},
      {"submit without text", none, s::Toolbar{"find", {}, {}, {}, {}, {}, true},
       "toolbar: submitting \"find\" needs `text:` (or `key:`)", false},
      {"disabled item", none, s::Toolbar{"off", {}, {}, {}, {}, {}, false},
       R"(toolbar: "off" is disabled)", false},
      {"item without command", none, s::Toolbar{"dead", {}, {}, {}, {}, {}, false},
       R"(toolbar: "dead" has no command)", false},
      {"no such item", none, s::Toolbar{"qor::search", "x", {}, {}, {}, {}, false},
       R"(toolbar: no item "qor::search")", true},
      {"web_eval without an evaluator", none, s::WebEval{"plain", "1+1", {}, {}, {}},
       R"(web_eval "plain": not a web view (or no webview piece registered an evaluator))", false},
  };
  for (const RefusalCase& c : cases) {
    FakeAutomationHost host;
    items_app_like(host);
    // Has to follow the common setup: the preferences case sets to 0 the command that
    // items_app_like has just set to 90.
    c.setup(host);
    qor_script_tests::expect_refused(c, host);
    EXPECT_TRUE(host.toolbar_events.empty()) << c.name;
    // Only entries starting with "menu " are ruled out, which covers menu items and toolbar
    // buttons alike. Other calls to the host may be recorded without failing the case.
    for (const std::string& call : host.calls) EXPECT_FALSE(call.starts_with("menu ")) << c.name;
  }
}

// A web_eval step needs at least two attempts: the first hands the script over and answers that it
// is waiting, and a later one reads the stored answer and compares it.
TEST(WebEvalArm, ReadsTheAnswerAtTheNextAttempt) {
  struct Case {
    const char* name;
    qor::Expected<std::string> answer;
    s::WebEval step;
    // Empty when the second attempt must succeed.
    std::optional<std::string> error;
  };
  // An answer that is a JSON string is decoded first, so the literal "a\"b" equals the text a"b.
  // Any other JSON keeps its written form, which is why the part looked for in {"n":1} includes
  // the quotes around n.
  const Case cases[] = {
      {"a string literal compares as its text", std::string(R"("a\"b")"),
       s::WebEval{"web", "s1", {}, "a\"b", {}}, std::nullopt},
      {"other JSON compares as written", std::string("{\"n\":1}"),
       s::WebEval{"web", "s2", "\"n\"", {}, {}}, std::nullopt},
      {"a missing part", std::string("42"), s::WebEval{"web", "s3", "7", {}, {}},
       R"(web_eval "web": result "42" does not contain "7")"},
      {"a different text", std::string("42"), s::WebEval{"web", "s4", {}, "43", {}},
       R"(web_eval "web": result "42", expected "43")"},
      {"an engine error", qor::Expected<std::string>::failure("boom"),
       s::WebEval{"web", "s5", {}, {}, {}}, R"(web_eval "web": boom)"},
  };
  for (const Case& c : cases) {
    FakeAutomationHost host;
    host.add("web");
    // Calls the reply before returning, the earliest an answer can come. The first attempt must
    // report waiting even then.
    host.piece_op = [&](qor_core::NodeId, std::string_view, qor_core::PieceReply reply) {
      reply(c.answer);  // answered during the call: still read by the next attempt
    };
    const Response first = qor_script::execute_step(host, c.step, 1);
    EXPECT_EQ(first.error, "web_eval \"web\": awaiting the engine") << c.name;
    EXPECT_TRUE(first.retryable) << c.name;
    const Response second = qor_script::execute_step(host, c.step, 1);
    EXPECT_EQ(second.error, c.error) << c.name;
    // A result that does not match, and an engine error too, can be tried again; a success carries
    // no retry flag.
    EXPECT_EQ(second.retryable, c.error.has_value()) << c.name;
    // The second attempt used the stored answer and did not run the script again.
    EXPECT_EQ(host.calls.size(), 1U) << c.name << ": handed over once";
  }
}

TEST(WebEvalArm, HandsTheScriptOverAgainAfterTwentyFivePollsWithoutAnswer) {
  FakeAutomationHost host;
  host.add("web");
  // Keeps the replies alive and unanswered, as an engine that is still busy would.
  std::vector<qor_core::PieceReply> held;
  host.piece_op = [&](qor_core::NodeId, std::string_view, qor_core::PieceReply reply) {
    held.push_back(std::move(reply));
  };
  const s::WebEval step{"web", "slow()", {}, {}, {}};
  // Attempt 1 hands the script over, attempts 2 to 27 are the 26 polls, the last of which drops
  // the waiting entry, and attempt 28 hands the script over a second time. The answer is the same
  // text throughout, so a script cannot tell the second handover from a poll.
  for (int attempt = 0; attempt < 28; ++attempt) {
    EXPECT_EQ(qor_script::execute_step(host, step, 1).error,
              "web_eval \"web\": awaiting the engine");
  }
  EXPECT_EQ(held.size(), 2U)
      << "the first attempt, then the one after the 26th poll removed the entry";
  // Answers the second handover, the one now being waited for. The step names no expected text, so
  // the result "done" is enough for the next attempt to succeed.
  held.back()(std::string("done"));
  EXPECT_TRUE(qor_script::execute_step(host, step, 1).ok);
}

}  // namespace
}  // namespace menu_toolbar_arms_test
