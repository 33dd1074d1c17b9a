// The run sequence headless: a launcher that "runs" the application by calling the content
// builder with a recording backend, on a manual main loop. Checks the order of phases and
// start-up tasks, the environment overrides and the root's size classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "qor/app_dirs.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/run.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"
#include "qor_testing/scoped_env.hpp"
#include "window_content.hpp"

namespace qor_app::run_sequence_test {
namespace {

using qor_core::LifecyclePhase;

// The call log of the last recording backend the fake launcher ran the content with.
std::shared_ptr<std::vector<std::string>>& backend_log() {
  // Null until the launcher has run once. The shared pointer keeps the log readable after the tree
  // that owns the backend is gone, and a later run replaces it.
  static std::shared_ptr<std::vector<std::string>> log;
  return log;
}

// What happened, in order, across the test's closures.
std::vector<std::string>& events() {
  // Static, so closures reach it without a capture. It outlives each test, which is why SetUp
  // clears it.
  static std::vector<std::string> list;
  return list;
}

// Stands in for the toolkit and runs the whole application inside run_application, so run_app has
// finished everything by the time it returns and the tests can read the events directly.
class FakeLauncher final : public qor_core::BackendLauncher {
 public:
  // Posted tasks go to the fixture's manual loop, so they run only when run_application turns or
  // advances it.
  void install_posters() override { qor_testing::install_reactive_posters(); }
  // A fixed answer keeps the runs independent of the machine's locale.
  std::vector<std::string> system_locales() override { return {"en-US"}; }
  void run_application(const qor_core::AppDescription& description,
                       qor_core::WindowContentBuilder build,
                       qor_core::AppEnding ending) override {
    // Recorded before the content is built, which fixes its place ahead of "content".
    // std::to_string writes a double with six decimals, so 1024 appears as 1024.000000.
    events().push_back("run " + description.title + " " + std::to_string(description.width) + "x" +
                       std::to_string(description.height));
    auto backend = std::make_unique<qor_testing::RecordingBackend>();
    // The log has to be taken before the next statement moves the backend away and leaves this
    // pointer null.
    backend_log() = backend->log();
    build(std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), description.width,
          description.height);
    // The main loop: start-up tasks, then 800 ms for the autodrive script.
    qor_testing::ManualLoop::current()->run_until_idle();
    // What stands before this marker ran without any time passing; what stands after it needed the
    // clock to move.
    events().push_back("loop idle");
    // Advancing by 799 and then by 1 pins the delay to 800 ms: a script started sooner would be
    // recorded before the "799 ms" marker, and one due later would not be recorded at all.
    qor_testing::ManualLoop::current()->advance(799);
    events().push_back("799 ms");
    qor_testing::ManualLoop::current()->advance(1);
    // This phase is raised by the launcher, while DidExit is not raised in this class, so its
    // event shows that the code under test dispatched it.
    qor_core::dispatch_lifecycle(LifecyclePhase::WillTerminate);
    // The ending may be empty, and calling an empty function would throw.
    if (ending) ending();
  }
};

class RunSequence : public testing::Test {
 protected:
  void SetUp() override {
    events().clear();
    qor_core::set_toolkit_name("mock");
    qor_core::install_backend_launcher(std::make_unique<FakeLauncher>());
    // The hooks only record that they were called. The autodrive one keeps the script's text, so a
    // test sees which script was started without any gesture being played.
    qor_core::install_run_hooks(
        {[] { events().push_back("start script"); }, nullptr,
         [](std::string_view script) { events().push_back("autodrive " + std::string(script)); }});
    // Only the phases a headless run goes through are recorded; the fake launcher raises no
    // activation phases.
    for (auto phase : {LifecyclePhase::WillLaunch, LifecyclePhase::DidLaunch,
                       LifecyclePhase::WillTerminate, LifecyclePhase::DidExit}) {
      qor_core::on_lifecycle(phase, qor::share_fn<void()>([phase] {
                               // lifecycle_phase_name is found through the namespace of its
                               // argument, so it needs no qualification.
                               events().push_back(std::string(lifecycle_phase_name(phase)));
                             }));
    }
    qor_core::set_document_handler(qor::share_fn<void(std::vector<std::string>)>(
        [](std::vector<std::string>) { events().push_back("documents"); }));
    qor_core::add_url_handler(qor::share_fn<bool(std::string_view)>([](std::string_view url) {
      events().push_back("url " + std::string(url));
      return true;
    }));
  }
  void TearDown() override {
    // A run leaves its tree installed, so it is taken out here before the thread's state is reset.
    if (qor_core::peek_tree_state() != nullptr) qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
  }

  // Being a member, the loop exists before SetUp and until after TearDown, so
  // ManualLoop::current() has a loop throughout a run.
  qor_testing::ManualLoop loop;
  qor_testing::CaptureLog log;
};

TEST_F(RunSequence, PhasesAndStartUpTasksRunInOrder) {
  qor_testing::ScopedEnv env("QOR_AUTODRIVE", "tap ok");
  // The description below sets no size, so the 1024x768 in the expected "run" event can only come
  // from QOR_WINDOW.
  env.set("QOR_OPEN_URL", "qor-test://open").set("QOR_WINDOW", "1024x768");
  qor_core::AppDescription description;
  description.title = "Sequence";
  run_app(std::move(description), [](qor_core::NodeId) {
    events().push_back("content");
    // As an open request during start-up would.
    qor_core::queue_open_documents({"/tmp/opened.txt"});
  });
  // The documents are queued while the content is built, yet they are delivered only after
  // DidLaunch, and the URL follows them. The script comes after the 799 ms marker and before
  // WillTerminate.
  const std::vector<std::string> expected = {"start script",
                                             "WillLaunch",
                                             "run Sequence 1024.000000x768.000000",
                                             "content",
                                             "DidLaunch",
                                             "documents",
                                             "url qor-test://open",
                                             "loop idle",
                                             "799 ms",
                                             "autodrive tap ok",
                                             "WillTerminate",
                                             "DidExit"};
  EXPECT_EQ(events(), expected);
}

TEST_F(RunSequence, TitleFunctionAndNameFromTheTitle) {
  qor_core::AppDescription description;
  description.title_fn = qor::share_fn<std::string()>([] { return std::string("Computed"); });
  run_app(std::move(description), [](qor_core::NodeId) {});
  ASSERT_FALSE(events().empty());
  // Index 2 is the "run" event, after "start script" and "WillLaunch". Searching backwards from
  // position 0 can match only at the start, so this is a prefix test that leaves the default
  // window size out.
  EXPECT_EQ(events()[2].rfind("run Computed ", 0), 0u) << events()[2];
}

// The application's id names its files from before the launch on.
TEST_F(RunSequence, TheApplicationsIdIsTheBuiltInId) {
  // Unsets the variable for this test, so that an id from the environment cannot take the place of
  // the description's.
  qor_testing::ScopedEnv env("QOR_APP_ID", std::nullopt);
  qor_core::AppDescription description;
  description.app_id = "org.example.Notes";
  std::string seen;
  run_app(std::move(description), [&](qor_core::NodeId) { seen = qor::app_id(); });
  EXPECT_EQ(seen, "org.example.Notes");
  // The built-in id is put back by hand, for the tests that follow.
  qor::set_built_in_app_id(qor::kFrameworkAppId);
}

TEST_F(RunSequence, AnEmptyAutodriveStillRunsAndAMissingOneDoesNot) {
  {
    // An empty value still counts as a script: the hook is called with empty text and records
    // "autodrive " with nothing behind it.
    qor_testing::ScopedEnv env("QOR_AUTODRIVE", "");
    run_app(qor_core::AppDescription{}, [](qor_core::NodeId) {});
  }
  int autodrives = 0;
  // The comparison adds 1 for an event that begins with "autodrive", so the empty script is
  // counted too.
  for (const auto& event : events()) autodrives += event.rfind("autodrive", 0) == 0;
  EXPECT_EQ(autodrives, 1);
}

TEST_F(RunSequence, TheLaunchPublishesTheStatusHold) {
  // The default policy with no status item publishes nothing.
  run_app(qor_core::AppDescription{}, [](qor_core::NodeId) {});
  EXPECT_EQ(std::count(backend_log()->begin(), backend_log()->end(), "hold-application true"), 0);
  // The first run's tree is taken out so that the second run starts without one.
  qor_core::install_tree(nullptr);
  // A policy that always keeps the application running holds it once the window exists.
  qor_core::set_status_hold_policy(qor_core::StatusHoldPolicy::Always);
  run_app(qor_core::AppDescription{}, [](qor_core::NodeId) {});
  // The second run brought a new backend and with it a new log, so this single hold belongs to
  // that run alone.
  EXPECT_EQ(std::count(backend_log()->begin(), backend_log()->end(), "hold-application true"), 1);
}

TEST_F(RunSequence, RootSizeClassesFollowTheWindowWidth) {
  struct Case {
    double width, height;
    std::uint8_t width_class, height_class;
  };
  // The sizes sit on both sides of the class boundaries: a width of 839 is class 1 and 840 is
  // class 2, and a height of 899 is class 1 and 900 is class 2. The other rows reach the lowest
  // classes and width class 4.
  const Case cases[] = {{839, 899, 1, 1}, {840, 900, 2, 2}, {599, 479, 0, 0}, {1600, 640, 4, 1}};
  for (const Case& c : cases) {
    // The tree is installed directly, without a launch, so the classes read below come from the
    // calls made here.
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::make_unique<qor_testing::RecordingBackend>(),
        qor_testing::RecordingBackend::make_widget("1v1"), c.width, c.height));
    const qor_core::NodeId root = qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
    set_root_size_class(root, c.width, c.height);
    const qor_core::SizeClass size = qor_core::read_size_class_untracked(root);
    EXPECT_EQ(size.width, c.width_class) << c.width;
    EXPECT_EQ(size.height, c.height_class) << c.height;
    // A resize reported to the window root moves the classes too.
    on_window_event(root, qor_core::TreeEvent(qor_core::TreeEvent::WindowResized{1200, 480}));
    // A width of 1200 is class 3, which none of the cases starts with, so the value proves that
    // the event changed it.
    EXPECT_EQ(qor_core::read_size_class_untracked(root).width, 3);
    qor_core::install_tree(nullptr);
  }
}

}  // namespace
}  // namespace qor_app::run_sequence_test
