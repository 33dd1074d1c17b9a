// Autodrive scripts run against a headless tree: the events each verb sends, the rules for
// missing parts, and the snapshot written to a path once the window has painted, or the error
// that ends the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/autodrive.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_testing/temp_dir.hpp"
#include "tree_test_support.hpp"

namespace qor_core::autodrive_test {
namespace {

using Seen = std::vector<std::pair<std::uint64_t, TreeEvent>>;

// Gives the scripts a root called "item" with five labelled children, and records each event the
// observer sees. All five children are plain labels, so the verb in the script picks the event,
// not the kind of node.
class Autodrive : public qor_core_test::TreeFixture {
 protected:
  void SetUp() override {
    TreeFixture::SetUp();
    item_ = root();
    tree([&](Tree& t) { qor_core::TreeElementIds(t).set_element_id(item_, "item"); });
    for (const char* id : {"list", "switch", "slider", "search", "button"}) {
      const NodeId node = native("qor.label");
      append(item_, node);
      tree([&](Tree& t) { qor_core::TreeElementIds(t).set_element_id(node, id); });
      ids_.emplace(id, node);
    }
    // Tap and drag start from the node's frame, which exists only after a layout pass.
    relayout();
    // The window has painted: shots are taken at once unless a test says otherwise.
    script().capture_checkpoint = CaptureCompleted{};
    // The closure holds the shared list instead of the fixture, so the list stays valid for as
    // long as the observer is installed.
    set_event_observer(qor::share_fn<void(std::uint64_t, const TreeEvent&)>(
        [seen = seen_](std::uint64_t node, const TreeEvent& event) {
          seen->emplace_back(node, event);
        }));
  }
  // The events sent while the script ran, each with its node.
  Seen run(std::string_view script) {
    seen_->clear();
    run_autodrive(script);
    // A copy of what was sent by the time run_autodrive returned. Commands held back by a shot
    // send their events later, while the loop advances, and those show up only in seen_.
    return *seen_;
  }
  // Throws for an id that SetUp did not create, so a typing error in a test cannot pass as node 0.
  std::uint64_t node(const char* id) const { return ids_.at(id).bits(); }

  NodeId item_;
  std::map<std::string, NodeId> ids_;
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

TEST_F(Autodrive, EachVerbSendsTheEventsOfItsUserAction) {
  struct Case {
    const char* script;
    const char* id;
    std::vector<TreeEvent> events;
  };
  // A command reads id:verb:argument. For select, "+3" gives 3, while an empty or overflowing
  // number gives the all-ones index, and a missing argument sends nothing at all. Toggle is on
  // only for lower-case "true", an unreadable slider value becomes 0, and press ignores its
  // argument. An unknown or missing verb sends no event.
  const std::vector<Case> cases{
      {"list:select:+3", "list", {TreeEvent::Selected{3}}},
      {"list:select:", "list", {TreeEvent::Selected{~std::uint64_t{0}}}},
      {"list:select:99999999999999999999", "list", {TreeEvent::Selected{~std::uint64_t{0}}}},
      {"list:select", "list", {}},
      {"switch:toggle:TRUE", "switch", {TreeEvent::Toggled{false}}},
      {"switch:toggle:true", "switch", {TreeEvent::Toggled{true}}},
      {"slider:value:abc", "slider", {TreeEvent::ValueChanged{0}}},
      {"slider:value:2.5", "slider", {TreeEvent::ValueChanged{2.5}}},
      {"button:press:ignored", "button", {TreeEvent::Clicked{}}},
      {"button:wave", "button", {}},
      {"button", "button", {}},
  };
  for (const Case& c : cases) {
    const Seen seen = run(c.script);
    std::vector<TreeEvent> events;
    for (const auto& [target, event] : seen) {
      // The event must also reach the node named in the script, not just have the right content.
      EXPECT_EQ(target, node(c.id)) << c.script;
      events.push_back(event);
    }
    EXPECT_EQ(events, c.events) << c.script;
  }
}

TEST_F(Autodrive, TapAndDragStartAtTheCentreOfTheNode) {
  const auto frame = tree([&](Tree& t) { return qor_core::TreeLayout(t).frame(item_); });
  ASSERT_TRUE(frame);
  const double x = frame->width / 2;
  const double y = frame->height / 2;
  EXPECT_EQ(run("item:tap"), (Seen{{item_.bits(), TreeEvent::Tapped{x, y}}}));
  // A drag is three events whose last field runs 0, 1, 2. The first lies at the centre with no
  // movement; the other two carry the moved point and the delta. With 10:-5 they lie at x + 10, y
  // - 5.
  EXPECT_EQ(run("item:drag:10:-5"),
            (Seen{{item_.bits(), TreeEvent::Dragged{x, y, 0, 0, 0}},
                  {item_.bits(), TreeEvent::Dragged{x + 10, y - 5, 10, -5, 1}},
                  {item_.bits(), TreeEvent::Dragged{x + 10, y - 5, 10, -5, 2}}}));
  // The delta counts only if both numbers can be read. In "1:x" the valid 1 is dropped as well, so
  // the drag still sends its three events but stays at the centre.
  for (const char* no_delta : {"item:drag:10", "item:drag", "item:drag:1:x"}) {
    EXPECT_EQ(run(no_delta), (Seen{{item_.bits(), TreeEvent::Dragged{x, y, 0, 0, 0}},
                                   {item_.bits(), TreeEvent::Dragged{x, y, 0, 0, 1}},
                                   {item_.bits(), TreeEvent::Dragged{x, y, 0, 0, 2}}}))
        << no_delta;
  }
}

// Typed text reaches the node as synthesized input, then as a text change.
TEST_F(Autodrive, TextIsTypedThenReportedAsChanged) {
  // The argument of text is everything after the second colon, so "milk:2" arrives uncut.
  const Seen seen = run("search:text:milk:2");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, (TreeEvent::Named{"milk:2", "qor:synthesized-text", 0.0}));
  EXPECT_EQ(seen[1].second, TreeEvent::TextChanged{"milk:2"});
}

TEST_F(Autodrive, UnknownIdsWarnOncePerCommandAndShotsWriteTheWholePath) {
  const qor_testing::TempDir dir;
  // The colon in the file name checks that a shot takes the rest of its command as the path
  // instead of splitting it.
  const std::filesystem::path shot = dir.path() / "a:b.png";
  script().window_capture = Bytes{0x89, 'P', 'N', 'G'};
  log.emplace();
  // The empty commands between the two semicolons and after the last one are skipped silently;
  // only the unknown id may warn. The shot after it still runs, so an unknown id does not end the
  // script.
  const Seen seen = run("nosuch:tap;;shot:" + shot.string() + ";");
  EXPECT_TRUE(seen.empty());
  std::vector<std::string> warnings;
  for (const std::string& line : log->lines()) {
    if (line.rfind("WARN", 0) == 0) warnings.push_back(line);
  }
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"WARN  qor_core: qor autodrive: id nosuch not found"}));
  std::ifstream written(shot, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(written), {}};
  EXPECT_EQ(bytes, std::string("\x89PNG"));
}

TEST_F(Autodrive, ABlankBeforeTheIdIsPartOfTheId) {
  log.emplace();
  EXPECT_TRUE(run(" item:tap").empty());
  // Two blanks before "item": one belongs to the message, the other to the id.
  EXPECT_TRUE(log->contains("qor autodrive: id  item not found"));
}

std::string file_text(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as written, so they can be compared with the scripted capture.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Autodrive, AShotWaitsForThePaintedFrameAndTheCommandsAfterItWaitForTheShot) {
  const qor_testing::TempDir dir;
  const std::filesystem::path shot = dir.path() / "after.png";
  script().window_capture = Bytes{0x89, 'P', 'N', 'G'};
  // Keeps the checkpoint open, so the shot has to wait and hold back the commands after it.
  script().capture_checkpoint = CapturePending{};
  // Only the press, which stands before the shot, is sent during the run itself.
  EXPECT_EQ(run("button:press;shot:" + shot.string() + ";list:select:1"),
            (Seen{{node("button"), TreeEvent::Clicked{}}}));
  loop.advance(100);
  EXPECT_FALSE(std::filesystem::exists(shot)) << "no frame painted yet";
  EXPECT_EQ(seen_->size(), 1u);

  script().capture_checkpoint = CaptureCompleted{};
  // Once the checkpoint completes, a short advance is enough for the shot to be written and the
  // held select to be sent.
  loop.advance(20);
  EXPECT_EQ(file_text(shot), std::string("\x89PNG"));
  EXPECT_EQ(*seen_,
            (Seen{{node("button"), TreeEvent::Clicked{}}, {node("list"), TreeEvent::Selected{1}}}));
  // One checkpoint, asked for again until it was painted.
  std::set<std::string> requests;
  // The set folds repeated identical calls into one. If each retry made a new request instead of
  // asking for the same one, the differing call texts would leave more than one entry.
  for (const std::string& call : calls()) {
    if (call.starts_with("request-capture main ")) requests.insert(call);
  }
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(Autodrive, AWindowThatNeverPaintsIsCapturedOnceTheWaitRunsOut) {
  const qor_testing::TempDir dir;
  const std::filesystem::path shot = dir.path() / "late.png";
  script().window_capture = Bytes{1, 2};
  script().capture_checkpoint = CapturePending{};
  run("shot:" + shot.string());
  // The wait ends somewhere between 4900 and 5100 on the loop's clock. The checkpoint is still
  // pending then, but the window is captured anyway.
  loop.advance(4900);
  EXPECT_FALSE(std::filesystem::exists(shot));
  loop.advance(200);
  EXPECT_EQ(file_text(shot), std::string("\x01\x02"));
}

// A shot that writes no file is an error, and the script ends with it.
TEST_F(Autodrive, AFailedShotIsAnErrorThatEndsTheScript) {
  const qor_testing::TempDir dir;
  struct Case {
    std::optional<Bytes> capture;
    CaptureValue checkpoint;
    std::string path;
    std::string error;
  };
  // One case for each place a shot can fail: the capture yields nothing, the checkpoint reports an
  // error text, or the file cannot be written because its folder does not exist.
  const std::vector<Case> cases{
      {std::nullopt, CaptureCompleted{}, (dir.path() / "a.png").string(),
       "qor autodrive: snapshot failed: no window"},
      {Bytes{1}, std::string("no window to capture"), (dir.path() / "b.png").string(),
       "qor autodrive: snapshot failed: no window to capture"},
      {Bytes{1}, CaptureCompleted{}, (dir.path() / "missing" / "c.png").string(),
       "qor autodrive: could not write " + (dir.path() / "missing" / "c.png").string()},
  };
  for (const Case& c : cases) {
    script().window_capture = c.capture;
    script().capture_checkpoint = c.checkpoint;
    log.emplace();
    EXPECT_TRUE(run("shot:" + c.path + ";button:press;list:select:2").empty()) << c.error;
    loop.advance(6000);  // a capture that fails is tried again until the wait runs out
    EXPECT_TRUE(seen_->empty()) << c.error;
    std::vector<std::string> errors;
    for (const std::string& line : log->lines()) {
      // Cuts off the system's own wording after the path, which is not part of the expected text.
      // Where ": No such" does not occur, find gives npos and the whole line is kept.
      if (line.starts_with("ERROR")) errors.push_back(line.substr(0, line.find(": No such")));
    }
    // Two errors in this order: the cause, then the count of commands left, here button:press and
    // list:select:2.
    EXPECT_EQ(errors, (std::vector<std::string>{"ERROR qor_core: " + c.error,
                                                "ERROR qor_core: qor autodrive: stopped; 2 "
                                                "commands not run"}));
    EXPECT_EQ(log->count(qor::Level::Warn, "qor_core"), 0u);
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
}

TEST_F(Autodrive, AShotWithoutAPathCapturesAndWritesNothing) {
  script().window_capture = Bytes{1};
  log.emplace();
  // The press is sent within the run although a capture is available: a shot with no path neither
  // holds up the script nor logs anything.
  EXPECT_EQ(run("shot;button:press"), (Seen{{node("button"), TreeEvent::Clicked{}}}));
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_core"), 0u);
  EXPECT_EQ(log->count(qor::Level::Error, "qor_core"), 0u);
}

}  // namespace
}  // namespace qor_core::autodrive_test
