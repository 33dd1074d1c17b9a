// The recorder on a real tree: user events and navigation become steps in the recording file
// and lines of the action log.
#include "record/recorder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_script/startup.hpp"
#include "qor_testing/headless_app.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_script::recorder_test {
namespace {

using qor_core::NodeId;
using qor_core::Tree;
using qor_core::TreeEvent;
using Lines = std::vector<std::string>;

// Inserting the stream buffer copies the whole file in one go. A path that cannot be opened gives
// an empty string, the same as an empty file, so a test that cares about the difference must use
// file() instead.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Start-up switches the recorder on before the backend and the tree exist.
TEST(RecorderStart, StartsBeforeATreeIsInstalled) {
  qor_testing::TempDir dir;
  // This is a plain TEST, not the fixture below, so no headless app has been set up by the time
  // these calls run.
  start_recording((dir.path() / "flow.yaml").string());
  enable_action_log();
  // No event has been sent, so the empty flow comes from start_recording itself, and turning on
  // the action log must leave it alone.
  EXPECT_EQ(read_file(dir.path() / "flow.yaml"), "flow: []\n");
}

// Fixture for both outputs of the recorder. Standard output is captured from SetUp on; a test
// builds nodes with node(), feeds them events through send(), then compares file() with the
// expected YAML and printed() with the expected log lines.
class Recorder : public qor_testing::HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    // The capture begins after the base class has set up, so anything printed during that set-up
    // cannot turn up in printed().
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    // GoogleTest allows one stdout capture at a time. A test that never called printed() still has
    // it open, and the next SetUp would abort if it were not ended here.
    if (!stdout_taken_) testing::internal::GetCapturedStdout();
    HeadlessApp::TearDown();
  }

  // A node under the root with an element id; its label is its accessibility label or, with
  // `shown` set, the text it shows.
  NodeId node(std::string id, std::optional<std::string> label = std::nullopt, bool shown = false) {
    // The node is built completely within one access to the tree, which is over when this returns.
    // Events must be sent after that, because the recorder ignores those that arrive while the
    // tree is in use.
    return qor_core::with_tree([&](Tree& tree) {
      const NodeId made = qor_core::TreeStructure(tree).create_node(
          "qor.layout", qor_core::LabelProps{}, nullptr, {}, false, false, {});
      qor_core::TreeStructure(tree).append_child(qor_core::TreeStructure(tree).root(), made);
      // An empty id leaves the node without an element id, which is how a test gets an event that
      // the recorder cannot attribute.
      if (!id.empty()) qor_core::TreeElementIds(tree).set_element_id(made, id);
      // The label reaches the recorder by one of two ways, never both: as displayed text or as
      // accessibility information. Without a label neither is set, and the expected output then
      // has no quoted label.
      if (label && shown) qor_core::TreeAccessibility(tree).set_text_and_value(made, *label, 0);
      if (label && !shown)
        qor_core::TreeAccessibility(tree).set_accessibility(
            made, qor_core::AccessibilityInfo{.label = label});
      return made;
    });
  }

  // As the native widgets report a person's input.
  static void send(NodeId target, TreeEvent event) {
    // The event enters by the raw bits of the node id, not by the NodeId. The call must be made
    // outside with_tree.
    qor_core::on_native_event(target.bits(), std::move(event));
  }

  // The action log printed so far; ends the capture.
  Lines printed() {
    // Marks the capture as ended so that TearDown does not end it a second time. For the same
    // reason a test may call printed() just once, after its last action.
    stdout_taken_ = true;
    std::istringstream text(testing::internal::GetCapturedStdout());
    Lines lines;
    // Each array entry is one printed line without its line break, so an action that spilled over
    // two lines would show up as an extra entry. No output gives an empty list.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // Returns nullopt when nothing was written, which keeps "no recording" apart from "an empty
  // recording".
  std::optional<std::string> file() const {
    if (!std::filesystem::exists(path())) return std::nullopt;
    return read_file(path());
  }

  std::string path() const { return (dir.path() / "flow.yaml").string(); }

  qor_testing::TempDir dir;

 private:
  // True once printed() has ended the capture; TearDown reads it to decide whether that is still
  // to be done.
  bool stdout_taken_ = false;
};

TEST_F(Recorder, StartingWritesAnEmptyFlowAtOnceAndARestartKeepsTheSteps) {
  start_recording(path());
  EXPECT_EQ(file(), "flow: []\n");
  // Gives the recording one step, so that the restart below has something to carry over.
  send(node("save"), TreeEvent::Clicked{});
  const std::string other = (dir.path() / "other.yaml").string();
  start_recording(other);
  EXPECT_EQ(read_file(other), file()) << "the second path gets the steps recorded so far";
  // Without this check the comparison above would also hold if the restart had emptied both files.
  EXPECT_NE(file(), "flow: []\n");
}

TEST_F(Recorder, TypingRecordsOneInputWithTheFinalTextAndLogsEveryChange) {
  start_recording(path());
  const NodeId title = node("title", "Title", true);
  // Each event carries the whole text so far, not the character added. The three changes of one id
  // therefore collapse into a single input step with "abc", while the log keeps a line for each.
  for (const char* text : {"a", "ab", "abc"}) send(title, TreeEvent::TextChanged{text});
  EXPECT_EQ(file(),
            "flow:\n"
            "- input:\n"
            "    id: title # \"Title\"\n"
            "    text: abc\n");
  EXPECT_EQ(printed(), (Lines{R"(qor record ▸ input title = "a"  "Title")",
                              R"(qor record ▸ input title = "ab"  "Title")",
                              R"(qor record ▸ input title = "abc"  "Title")"}));
}

// Five events on new_item make three steps. The first tap counts (1) and so does the click after
// it (2); the next tap is the echo of that click (still 2); the second click counts (3) and its
// own tap does not.
TEST_F(Recorder, AClickAndTheTapOfTheSamePressRecordOneTap) {
  start_recording(path());
  const NodeId add = node("new_item", "New Item");
  const std::string one_tap =
      "- tap:\n"
      "    id: new_item # \"New Item\"\n"
      "    if_present: false\n"
      "    modifiers: []\n"
      "    repeat: 1\n";
  // A tap before a click is not the click's echo: both count.
  send(add, TreeEvent::Tapped{3, 4});
  send(add, TreeEvent::Clicked{});
  EXPECT_EQ(file(), "flow:\n" + one_tap + one_tap);
  // An unrecorded event on another node comes between the click and its tap. It must not make the
  // recorder forget the click, or the tap below would be added as a third step.
  send(node("other"), TreeEvent::Submitted{});  // not recorded: the click stays the last one
  send(add, TreeEvent::Tapped{3, 4});
  EXPECT_EQ(file(), "flow:\n" + one_tap + one_tap);
  send(add, TreeEvent::Clicked{});
  send(add, TreeEvent::Tapped{3, 4});
  EXPECT_EQ(file(), "flow:\n" + one_tap + one_tap + one_tap);
  // The log agrees with the file: three equal lines, with none for the two echoes. The position
  // carried by the tap appears in neither output.
  EXPECT_EQ(printed(), Lines(3, R"(qor record ▸ tap new_item  "New Item")"));
}

TEST_F(Recorder, ASelectionThatNavigatesRecordsTheNavigation) {
  start_recording(path());
  const NodeId sidebar = node("sidebar");
  send(sidebar, TreeEvent::Selected{2});
  // The navigation follows the selection directly, so it is taken as the result of it: the select
  // step is replaced, and playing the recording back needs just the route.
  qor_core::set_nav_value("items", "Items");
  EXPECT_EQ(file(),
            "flow:\n"
            "- navigate:\n"
            "    route: items # \"Items\"\n");
  // A later navigation replaces this one: the later route wins.
  qor_core::set_nav_value("items/7", std::nullopt);
  // The new route came without a label, so the "Items" comment has to vanish together with the
  // step it belonged to.
  EXPECT_EQ(file(),
            "flow:\n"
            "- navigate:\n"
            "    route: items/7\n");
  // Replacing steps affects the file alone. The log keeps every action in the order it happened,
  // including the selection that is no longer in the recording.
  EXPECT_EQ(printed(),
            (Lines{"qor record ▸ select sidebar = 2", R"(qor record ▸ navigate → items  "Items")",
                   "qor record ▸ navigate → items/7"}));
}

TEST_F(Recorder, ANavigationRoundsAfterASelectionIsRecordedBesideIt) {
  start_recording(path());
  send(node("sidebar"), TreeEvent::Selected{1});
  // These two flushes are the only thing that sets this case apart from the test above. After them
  // the navigation no longer counts as caused by the selection, so the select step stays and the
  // navigation is added behind it.
  qor_core::flush_tree_work();
  qor_core::flush_tree_work();
  qor_core::set_nav_value("settings", std::nullopt);
  EXPECT_EQ(file(),
            "flow:\n"
            "- select:\n"
            "    id: sidebar\n"
            "    index: 1\n"
            "- navigate:\n"
            "    route: settings\n");
  EXPECT_EQ(printed(),
            (Lines{"qor record ▸ select sidebar = 1", "qor record ▸ navigate → settings"}));
}

TEST_F(Recorder, SwitchesSlidersAndRowsBecomeTheirSteps) {
  start_recording(path());
  const NodeId dark = node("dark_mode", "Dark mode");
  const NodeId volume = node("volume", "Volume");
  const NodeId rows = node("rows", "Rows");
  // A switch has no step of its own: turning it on is recorded as a select with index 1.
  send(dark, TreeEvent::Toggled{true});
  send(volume, TreeEvent::ValueChanged{2.0});  // moving is not recorded, only the release
  send(volume, TreeEvent::ValueCommitted{3.5});
  send(rows, TreeEvent::RowActivated{4});
  send(rows, TreeEvent::Submitted{});  // not a recorded kind
  // The set_value entry carries no label comment, although the volume node has a label and the log
  // prints it. The 2.0 from the movement must appear nowhere.
  EXPECT_EQ(file(),
            "flow:\n"
            "- select:\n"
            "    id: dark_mode # \"Dark mode\"\n"
            "    index: 1\n"
            "- set_value:\n"
            "    id: volume\n"
            "    value: 3.5\n"
            "- activate:\n"
            "    id: rows # \"Rows\"\n"
            "    index: 4\n");
  EXPECT_EQ(printed(), (Lines{R"(qor record ▸ select dark_mode = 1  "Dark mode")",
                              R"(qor record ▸ set_value volume = 3.5  "Volume")",
                              R"(qor record ▸ activate rows = 4  "Rows")"}));
}

TEST_F(Recorder, LabelsAreCleanedQuotesStayOnlyInTheLog) {
  start_recording(path());
  // Traced through: the ends are trimmed and each run of spaces, tabs and line breaks becomes one
  // space, giving Say "hi" now for the log. The file also loses the inner quotes, giving Say hi
  // now. A line break left in the label would end the YAML comment and spoil the file.
  send(node("quote", "  Say\n \"hi\"\t now "), TreeEvent::Clicked{});
  EXPECT_EQ(file(),
            "flow:\n"
            "- tap:\n"
            "    id: quote # \"Say hi now\"\n"
            "    if_present: false\n"
            "    modifiers: []\n"
            "    repeat: 1\n");
  EXPECT_EQ(printed(), Lines{R"(qor record ▸ tap quote  "Say "hi" now")"});
}

TEST_F(Recorder, EventsWithoutAnIdOrWhileTheTreeIsInUseAreIgnored) {
  start_recording(path());
  // Without an element id there is nothing a step could name as its target, so the click is
  // dropped.
  send(node(""), TreeEvent::Clicked{});
  const NodeId busy = node("busy");
  // Dispatching from inside with_tree makes the event arrive while the tree is already in use. The
  // node has an id, so only the busy tree can be the reason it is ignored.
  qor_core::with_tree([&](Tree&) { qor_core::dispatch_event(busy.bits(), TreeEvent::Clicked{}); });
  EXPECT_EQ(file(), "flow: []\n");
  EXPECT_EQ(printed(), Lines{});
}

TEST_F(Recorder, TheActionLogAloneWritesNoFileAndInputIsQuoted) {
  enable_action_log();
  // The text holds quotes, a backslash and a line break. All three are escaped in the log, which
  // keeps the action on one line and shows where the text ends.
  send(node("name"), TreeEvent::TextChanged{"say \"x\"\\\n"});
  qor_core::set_nav_value("settings", "Settings");
  // An empty route would leave nothing to read after the arrow, so the log shows it as a slash.
  qor_core::set_nav_value("", std::nullopt);
  // start_recording was never called here, so no file may appear at the path, not even an empty
  // flow.
  EXPECT_FALSE(file().has_value());
  EXPECT_EQ(printed(),
            (Lines{R"(qorscript ▸ input name = "say \"x\"\\\n")",
                   R"(qorscript ▸ navigate → settings  "Settings")", "qorscript ▸ navigate → /"}));
}

TEST_F(Recorder, RecordingWithTheActionLogPrintsEachActionOnce) {
  start_recording(path());
  enable_action_log();
  send(node("save"), TreeEvent::Clicked{});
  // With both switched on, the line with the recording's prefix is the only one; the action log
  // must not add a second one starting with "qorscript".
  EXPECT_EQ(printed(), Lines{"qor record ▸ tap save"});
}

TEST_F(Recorder, ARefusedWriteIsReportedAndTheNextActionTriesAgain) {
  const std::filesystem::path missing = dir.path() / "missing";
  const std::string target = (missing / "flow.yaml").string();
  // The directory does not exist, so this first write already fails, and the click below fails
  // again. Both failures together give one warning.
  start_recording(target);
  const NodeId save = node("save");
  send(save, TreeEvent::Clicked{});
  // The recorder must not create missing directories for its file.
  EXPECT_FALSE(std::filesystem::exists(missing));
  const std::string warning = "WARN  qor_script::recorder: could not write the recording to " +
                              target + ": No such file or directory; the next action tries again";
  EXPECT_EQ(log->lines(), Lines{warning}) << "reported once while it keeps failing";

  std::filesystem::create_directory(missing);
  // Now the write succeeds. The file must hold the earlier "save" step too, which shows that steps
  // are kept in memory when a write fails and that each write puts out the whole recording.
  send(node("open"), TreeEvent::Clicked{});
  const std::string written = read_file(target);
  EXPECT_TRUE(written.find("id: save") != std::string::npos) << written;
  EXPECT_TRUE(written.find("id: open") != std::string::npos) << written;

  // The successful write in between ended the first run of failures, so losing the directory again
  // starts a new one with a warning of its own.
  std::filesystem::remove_all(missing);
  send(save, TreeEvent::Clicked{});
  EXPECT_EQ(log->lines(), (Lines{warning, warning})) << "a new failure is reported again";
}

// What start-up switches on, by the values of QOR_RECORD and QOR_LOG_ACTIONS.
struct StartUpCase {
  // No value means the variable is unset, which is a different case from an empty string. The real
  // path cannot stand in the table, because the temporary directory is made per test, so "path" is
  // swapped for it in the test body.
  std::optional<std::string> record;  // "path": the test's file
  std::optional<std::string> log_actions;
  std::string prefix;  // of the log line; empty: nothing printed
  bool file_written = false;
};

// Adds the case table to the fixture, so each row runs with its own headless app, temporary
// directory and capture.
class RecorderFromEnv : public Recorder, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(RecorderFromEnv, SwitchesOnWhatTheEnvironmentAsksFor) {
  const StartUpCase& c = GetParam();
  {
    qor_testing::ScopedEnv env;
    // Clears these two so that values from the environment the tests run in cannot affect the
    // start-up call.
    env.unset("QORSCRIPT_PORT").unset("QORSCRIPT_TOKEN");
    if (c.record) {
      env.set("QOR_RECORD", *c.record == "path" ? path() : *c.record);
    } else {
      env.unset("QOR_RECORD");
    }
    c.log_actions ? env.set("QOR_LOG_ACTIONS", *c.log_actions) : env.unset("QOR_LOG_ACTIONS");
    start_script_from_env();
  }
  // One event is enough to tell the cases apart: it shows whether a line is printed, with which
  // prefix, and whether a file exists.
  send(node("title"), TreeEvent::TextChanged{"abc"});
  EXPECT_EQ(file().has_value(), c.file_written);
  EXPECT_EQ(printed(), c.prefix.empty() ? Lines{} : Lines{c.prefix + R"(input title = "abc")"});
}

// The rows pin down the parsing. Only the exact value "1" turns on the action log: "true", "1 "
// and an empty string do not. An empty QOR_RECORD acts like an unset one. Once a recording runs,
// its prefix is used whatever QOR_LOG_ACTIONS says.
INSTANTIATE_TEST_SUITE_P(StartUp, RecorderFromEnv,
                         ::testing::Values(StartUpCase{std::nullopt, std::nullopt, "", false},
                                           StartUpCase{std::nullopt, "1", "qorscript ▸ ", false},
                                           StartUpCase{std::nullopt, "true", "", false},
                                           StartUpCase{std::nullopt, "1 ", "", false},
                                           StartUpCase{std::nullopt, "", "", false},
                                           StartUpCase{"", "1", "qorscript ▸ ", false},
                                           StartUpCase{"", std::nullopt, "", false},
                                           StartUpCase{"path", std::nullopt, "qor record ▸ ", true},
                                           StartUpCase{"path", "1", "qor record ▸ ", true},
                                           StartUpCase{"path", "true", "qor record ▸ ", true}));

}  // namespace
}  // namespace qor_script::recorder_test
