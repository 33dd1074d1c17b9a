// The arms that drive the application as a whole against a scripted host: windows, routes,
// presentations and size classes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "executor/executor.hpp"
#include "executor/size_class_names.hpp"
#include "qor/scratch_dir.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace window_dialog_arms_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::PresentationAnswer;
using qor_core::SizeClass;
using qor_script::Response;
using qor_script::Step;
using qor_testing::FakeAutomationHost;
using HostSetup = std::function<void(FakeAutomationHost&)>;

// One step against one host, with the whole reply expected, so the error text and the retry flag
// are compared along with success. A null setup leaves the host at its defaults.
struct Case {
  const char* name;
  HostSetup setup;
  Step step;
  Response expected;
};

// Builds the expected refusal. Retryable is the default because most rows here wait for a state
// that may still come; the rows for unknown size-class names and for a blocked mode change pass
// false.
Response fails(const char* text, bool retryable = true) {
  return qor_script::failure_reply(text, retryable);
}

void check(const Case& c) {
  FakeAutomationHost host;
  // A Case built with nullptr holds an empty std::function, and calling that would throw
  // std::bad_function_call.
  if (c.setup) c.setup(host);
  EXPECT_EQ(qor_script::execute_step(host, c.step, 1), c.expected) << c.name;
}

// Takes the width first, while SizeClass lists the height first, so the two are swapped here. For
// example classes(1, 2) is a medium width with an expanded height and builds SizeClass{2, 1}.
constexpr SizeClass classes(std::uint8_t width, std::uint8_t height) {
  return SizeClass{height, width};
}

TEST(WindowArms, RoutesAndBackSteps) {
  const Response ok = qor_script::plain_success();
  // The host accepts a route only when the whole string matches one of these, so a scheme left on
  // a deep link would make it fail.
  const HostSetup items = [](FakeAutomationHost& h) { h.routes = {"items", "items/3"}; };
  const Case cases[] = {
      {"navigate to a known route", items, s::Navigate{"items"}, ok},
      {"navigate nowhere", items, s::Navigate{"zz/yy"}, fails(R"(no route "zz/yy")")},
      {"deep link after the scheme", items, s::DeepLink{"x://items/3"}, ok},
      {"deep link without a scheme", items, s::DeepLink{"items/3"}, ok},
      {"deep link nowhere quotes the whole link", items, s::DeepLink{"x://zz/yy"},
       fails(R"(no route for "x://zz/yy")")},
      {"deep link with two schemes keeps the second", items, s::DeepLink{"x://y://items"},
       fails(R"(no route for "x://y://items")")},
      {"assert route before any entry", nullptr, s::AssertRoute{"zz"},
       fails(R"(expected route "zz", current None)")},
      {"assert route elsewhere", [](FakeAutomationHost& h) { h.nav_key = "items"; },
       s::AssertRoute{"zz"}, fails(R"(expected route "zz", current Some("items"))")},
      {"assert route there", [](FakeAutomationHost& h) { h.nav_key = "items"; },
       s::AssertRoute{"items"}, ok},
      {"back taken by an entry", [](FakeAutomationHost& h) { h.goes_back = true; }, s::NavBack{},
       ok},
      {"back in a compact window", [](FakeAutomationHost& h) { h.size_classes = classes(0, 2); },
       s::NavBack{}, fails("nothing to pop")},
      {"back without size classes", nullptr, s::NavBack{}, fails("nothing to pop")},
      {"back in a medium window pops nothing and passes",
       [](FakeAutomationHost& h) { h.size_classes = classes(1, 2); }, s::NavBack{}, ok},
      {"native back while settling", [](FakeAutomationHost& h) { h.settled = false; },
       s::NavBack{true}, fails("ui transitions still settling")},
      {"native back handled", [](FakeAutomationHost& h) { h.goes_back_natively = true; },
       s::NavBack{true}, ok},
  };
  for (const Case& c : cases) check(c);
}

TEST(WindowArms, RoutesAreOfferedAsGivenAndDrainedAround) {
  FakeAutomationHost host;
  host.routes = {"items/3"};
  EXPECT_TRUE(qor_script::execute_step(host, s::DeepLink{"x://items/3"}, 1).ok);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"open items/3"}));
  // Opening the route is recorded in calls, so the log shows just the two drains, one on each side
  // of it.
  EXPECT_EQ(host.log, (std::vector<std::string>{"drain", "drain"}));

  // A native back the host does not take falls to the size-class rule, never to the entries.
  host.calls.clear();
  qor_script::execute_step(host, s::NavBack{true}, 1);
  // Had the step also tried the navigation entries, the host would have added "back" after "native
  // back".
  EXPECT_EQ(host.calls, (std::vector<std::string>{"native back"}));
}

TEST(WindowArms, CloseWindowClosesWhatIsOpenAndIgnoresTheRest) {
  FakeAutomationHost host;
  // The second number of a NodeId is its index, which the host prints when asked to close a
  // window, so this root shows up as "close 5" and the preferences window as "close 9".
  host.main_root = qor_core::NodeId{1, 5};
  host.windows["qor.preferences"] = qor_core::NodeId{1, 9};
  EXPECT_TRUE(qor_script::execute_step(host, s::CloseWindow{}, 1).ok);
  EXPECT_TRUE(qor_script::execute_step(host, s::CloseWindow{"qor.preferences"}, 1).ok);
  // No window has this key. The step still succeeds and adds no close call, so a script can close
  // a window without knowing whether it is open.
  EXPECT_TRUE(qor_script::execute_step(host, s::CloseWindow{"qor.about"}, 1).ok);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"close 5", "close 9"}));

  host.main_root.reset();  // the main window's record is gone
  host.calls.clear();
  EXPECT_TRUE(qor_script::execute_step(host, s::CloseWindow{}, 1).ok);
  EXPECT_TRUE(host.calls.empty());
}

TEST(WindowArms, OpenUrlQueuesWithoutDraining) {
  FakeAutomationHost host;
  EXPECT_TRUE(qor_script::execute_step(host, s::OpenUrl{"https://a.example/"}, 1).ok);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"queue https://a.example/"}));
  // The log would hold "drain" if the step had run effects; the URL is only handed to the host's
  // queue.
  EXPECT_TRUE(host.log.empty());
}

TEST(DialogArms, PresentationChecks) {
  const Response ok = qor_script::plain_success();
  const HostSetup waiting = [](FakeAutomationHost& h) {
    // Two dialogs wait, and the checks look at the oldest one. That is why asserting "Open" fails
    // although a dialog of that title is second in line. The first title carries Unicode isolation
    // marks, which are ignored when titles are compared and written as escapes in the
    // unanswered-presentation error.
    h.presentations = {{4, "Delete \u2068Milk\u2069?"}, {6, "Open"}};
  };
  // The host starts in scripted mode, so asking for Scripted changes nothing and passes even while
  // dialogs wait, whereas Native is a real change and is refused until they are answered.
  const Case cases[] = {
      {"nothing presented", nullptr, s::AssertNotPresented{}, ok},
      {"something presented", waiting, s::AssertNotPresented{},
       fails(R"(unanswered presentation: "Delete \u{2068}Milk\u{2069}?")")},
      {"presented, any title", waiting, s::AssertPresented{}, ok},
      {"presented across isolation marks", waiting, s::AssertPresented{"Delete Milk?"}, ok},
      {"another title", waiting, s::AssertPresented{"Open"},
       fails(R"(modal title "Delete Milk?" != expected "Open")")},
      {"none presented", nullptr, s::AssertPresented{"Open"}, fails("no modal presented")},
      {"nothing to respond to", nullptr, s::Respond{}, fails("no modal to respond to")},
      {"mode kept while one waits", waiting,
       s::DialogMode{qor_script_protocol::DialogMode::Scripted}, ok},
      {"mode changed while one waits", waiting,
       s::DialogMode{qor_script_protocol::DialogMode::Native},
       fails("answer pending dialogs with respond before changing dialog_mode", false)},
      {"mode changed with none waiting", nullptr,
       s::DialogMode{qor_script_protocol::DialogMode::Native}, ok},
  };
  for (const Case& c : cases) check(c);
}

TEST(DialogArms, RespondAnswersWithTheFirstMemberThatApplies) {
  // The base directory is kept outside the host, so a new host does not reset it; the test clears
  // it again at its end.
  qor::set_relative_base_dir("/srv/base");
  struct AnswerCase {
    const char* name;
    s::Respond step;
    PresentationAnswer answer;
  };
  // The members are button, text, path and dismiss, in that order. Dismiss wins, then text, then
  // path, then button, and with none of them the dialog is dismissed. "/p" is absolute and stays
  // as it is, while "a.txt" becomes "/srv/base/a.txt".
  const AnswerCase cases[] = {
      {"dismiss wins over text", {2, "t", "/p", true}, std::monostate{}},
      {"text wins over path and button", {2, "t", "/p", false}, std::string("t")},
      {"path wins over button", {2, {}, "/p", false}, std::vector<std::string>{"/p"}},
      {"a bare name is joined to the base",
       {{}, {}, "a.txt", false},
       std::vector<std::string>{"/srv/base/a.txt"}},
      {"button", {2, {}, {}, false}, std::uint64_t{2}},
      {"nothing dismisses", {}, std::monostate{}},
  };
  for (const AnswerCase& c : cases) {
    FakeAutomationHost host;
    host.presentations = {{4, "A"}};
    EXPECT_TRUE(qor_script::execute_step(host, c.step, 1).ok) << c.name;
    // This is an ASSERT because the next lines index the first answer, which must exist.
    ASSERT_EQ(host.answers.size(), 1U) << c.name;
    EXPECT_EQ(host.answers[0].first, 4U) << c.name;
    EXPECT_EQ(host.answers[0].second, c.answer) << c.name;
  }
  qor::set_relative_base_dir(std::nullopt);
}

TEST(DialogArms, ARelativePathKeepsTheBaseDirectorysBytes) {
  // A base directory that is not UTF-8 must still name the file the user meant.
  const std::string base = "/srv/d\xff";
  qor::set_relative_base_dir(base);
  FakeAutomationHost host;
  host.presentations = {{1, "Open"}};
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so any conversion through text would
  // replace or reject them. The expected path is the plain join of base, slash and name, byte for
  // byte.
  ASSERT_TRUE(qor_script::execute_step(host, s::Respond{{}, {}, "f\xfe.txt", false}, 1).ok);
  EXPECT_EQ(host.answers.at(0).second,
            PresentationAnswer(std::vector<std::string>{base + "/f\xfe.txt"}));
  qor::set_relative_base_dir(std::nullopt);
}

TEST(DialogArms, TwoRespondsAnswerTheTwoOldestInOrder) {
  FakeAutomationHost host;
  host.presentations = {{3, "Alert"}, {5, "Open"}, {8, "Save"}};
  // A respond step names no dialog; it goes to the oldest. Answering 3 removes it from the queue,
  // so the second step reaches 5, and 8 is the one left.
  EXPECT_TRUE(qor_script::execute_step(host, s::Respond{1, {}, {}, false}, 1).ok);
  EXPECT_TRUE(qor_script::execute_step(host, s::Respond{{}, {}, "/x", false}, 1).ok);
  ASSERT_EQ(host.answers.size(), 2U);
  EXPECT_EQ(host.answers[0].first, 3U);
  EXPECT_EQ(host.answers[1].first, 5U);
  EXPECT_EQ(host.presentations.size(), 1U);
  EXPECT_EQ(host.log, (std::vector<std::string>{"drain", "drain"}));
}

TEST(SizingArms, SizeClassForcesOrRefuses) {
  const Response ok = qor_script::plain_success();
  // Names are matched exactly, including case, and the width is checked before the height. With
  // "auto" the height is not looked at, so even "huge" passes.
  const Case cases[] = {
      {"a capital letter is refused", nullptr, s::SizeClass{"Medium", {}},
       fails(
           R"(size_class: unknown width "Medium" (auto|compact|medium|expanded|large|extra-large))",
           false)},
      {"an unknown height", nullptr, s::SizeClass{"large", "huge"},
       fails(R"(size_class: unknown height "huge" (compact|medium|expanded))", false)},
      {"both wrong reports the width", nullptr, s::SizeClass{"x", "y"},
       fails(R"(size_class: unknown width "x" (auto|compact|medium|expanded|large|extra-large))",
             false)},
      {"auto ignores the height", nullptr, s::SizeClass{"auto", "huge"}, ok},
      {"extra-large", nullptr, s::SizeClass{"extra-large", "compact"}, ok},
  };
  for (const Case& c : cases) check(c);

  FakeAutomationHost host;
  host.size_classes = classes(0, 0);
  ASSERT_TRUE(qor_script::execute_step(host, s::SizeClass{"medium", {}}, 1).ok);
  EXPECT_EQ(host.forced, classes(1, 2)) << "the height defaults to expanded";
  ASSERT_FALSE(qor_script::execute_step(host, s::SizeClass{"Medium", {}}, 1).ok);
  EXPECT_EQ(host.forced, classes(1, 2)) << "a refusal leaves the classes";
  // The next resize releases them, even one that checks nothing.
  ASSERT_TRUE(qor_script::execute_step(host, s::Resize{500, {}, false}, 1).ok);
  EXPECT_FALSE(host.forced);
  // The refused "Medium" left no entry: force and drain come from the accepted step, release and
  // drain from the resize.
  EXPECT_EQ(host.log, (std::vector<std::string>{"force", "drain", "release", "drain"}));
}

TEST(SizingArms, ResizeWaitsForTheWidthClassOfTheSize) {
  struct Width {
    double width;
    std::uint8_t expected;
  };
  // The widths sit on both sides of each breakpoint. A breakpoint belongs to the wider class:
  // 599.5 is still class 0 and 600 is already class 1, and likewise at 840, 1200 and 1600.
  const Width widths[] = {{599.5, 0}, {600, 1},     {839.5, 1}, {840, 2}, {1199.9, 2},
                          {1200, 3},  {1599.99, 3}, {1600, 4},  {5000, 4}};
  for (const Width& w : widths) {
    EXPECT_EQ(qor_script::width_class_of(w.width), w.expected) << w.width;
    FakeAutomationHost host;
    // The host does not change its classes when a resize is asked for, so the class that the step
    // will look for has to be in place beforehand.
    host.size_classes = classes(w.expected, 1);
    EXPECT_TRUE(qor_script::execute_step(host, s::Resize{w.width, 640, false}, 1).ok) << w.width;
  }

  FakeAutomationHost host;
  host.size_classes = classes(2, 1);  // a 960 × 640 window
  // The window still reports an expanded width while 500 calls for compact, so the step fails with
  // both values in its text. Whole sizes are printed without a decimal point, as "500x640".
  EXPECT_EQ(qor_script::execute_step(host, s::Resize{500, 640, false}, 1),
            fails("resize to 500x640 wants width Compact, window reports Some(SizeClass { width: "
                  "Expanded, height: Medium }) (a width within a few points of a breakpoint can "
                  "fall the other side of it once safe-area insets come out \u2014 aim for "
                  "mid-bucket)"));
  // Without size classes the comparison cannot succeed either, and the message reports None for
  // the window.
  host.size_classes.reset();
  EXPECT_EQ(qor_script::execute_step(host, s::Resize{700.5, 640, false}, 1).error,
            "resize to 700.5x640 wants width Medium, window reports None (a width within a few "
            "points of a breakpoint can fall the other side of it once safe-area insets come out "
            "\u2014 aim for mid-bucket)");
  // Extreme sizes are written out in full, never with an exponent.
  host.size_classes = classes(2, 1);
  EXPECT_EQ(qor_script::execute_step(host, s::Resize{1e21, 0.000001, false}, 1).error,
            "resize to 1000000000000000000000x0.000001 wants width ExtraLarge, window reports "
            "Some(SizeClass { width: Expanded, height: Medium }) (a width within a few points of "
            "a breakpoint can fall the other side of it once safe-area insets come out \u2014 "
            "aim for mid-bucket)");
  // The window's width class is also wrong for 700, yet the reply names the transitions, so
  // unsettled transitions are reported ahead of a class mismatch.
  host.settled = false;
  EXPECT_EQ(qor_script::execute_step(host, s::Resize{700, 640, false}, 1),
            fails("ui transitions still settling"));
}

}  // namespace
}  // namespace window_dialog_arms_test
