// The start-up road as a whole process: the test program on qor_app::run is started under the
// test display with chosen environment variables, and its output is checked.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <sys/wait.h>

#include "child_process_impl.hpp"
#include "qor/text.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/temp_dir.hpp"

namespace first_window_gui_test {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> out_lines() const { return qor::lines(out); }
  std::vector<std::string> err_lines() const { return qor::lines(err); }
};

ProgramRun spawn_program(const std::vector<std::pair<std::string, std::string>>& env,
                         const std::vector<std::string>& args);

// Each case gets a display of its own: programs sharing one display without a window manager
// take the focus from each other, and activity is part of what is checked. And a session bus of
// its own: on a shared bus a program started while another runs would only hand its activation
// to the first one, which is the application's uniqueness, not what these cases look at.
class FirstWindow : public testing::Test {
 protected:
  void SetUp() override {
    const auto xvfb = qor_testing::detail::spawn_and_wait_for_line(
        {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, 3,
        std::chrono::seconds(20));
    xvfb_pid_ = xvfb.pid;
    display_ = ":" + xvfb.line;
  }
  void TearDown() override { qor_testing::detail::end_child(xvfb_pid_); }

  ProgramRun run_program(const std::vector<std::pair<std::string, std::string>>& env,
                         const std::vector<std::string>& args = {}) {
    auto all = env;
    all.emplace_back("DISPLAY", display_);
    return spawn_program(all, args);
  }

 private:
  qor_testing::PrivateBus bus_;
  pid_t xvfb_pid_ = -1;
  std::string display_;
};

ProgramRun spawn_program(const std::vector<std::pair<std::string, std::string>>& env,
                         const std::vector<std::string>& args) {
  gchar** envp = g_get_environ();  // each g_environ_* call takes the array over
  for (const char* name :
       {"QOR_LOG", "QOR_WINDOW", "QOR_THEME", "QOR_SCRIPT", "QOR_APP_ID", "QOR_TEST_MAXIMIZE",
        "QOR_AUTODRIVE", "QOR_OPEN_URL", "QOR_TEST_FRAME_KEY", "QOR_TEST_SIGNAL_AT_END",
        "QOR_TEST_STUCK_SAVE", "QOR_TEST_HUNG_STORE", "QOR_TEST_TERM_MS"}) {
    envp = g_environ_unsetenv(envp, name);
  }
  for (const auto& [name, value] : env)
    envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  std::vector<std::string> argv_text{QOR_FIRST_WINDOW_PROGRAM};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const qor_core::GOwned<gchar*> environment(envp);
  ProgramRun run;
  qor_core::GOwned<gchar> out;
  qor_core::GOwned<gchar> err;
  gint wait_status = 0;
  qor_core::GOwned<GError> error;
  const bool spawned = g_spawn_sync(
      nullptr, argv.data(), environment.get(), G_SPAWN_DEFAULT, nullptr, nullptr,
      qor_core::out_param(out), qor_core::out_param(err), &wait_status, qor_core::out_param(error));
  EXPECT_TRUE(spawned) << (error != nullptr ? error->message : "");
  if (spawned && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  run.out = out != nullptr ? out.get() : "";
  run.err = err != nullptr ? err.get() : "";
  return run;
}

std::vector<std::string> phases(const ProgramRun& run) {
  std::vector<std::string> found;
  for (const std::string& line : run.out_lines()) {
    if (line.starts_with("phase ")) found.push_back(line.substr(6));
  }
  return found;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& line : lines) {
    if (line == wanted) return true;
  }
  return false;
}

TEST_F(FirstWindow, RunsThePhasesInOrderAndEndsWithTheExitLine) {
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = run_program({{"QOR_WINDOW", " 800 x 600 "}});
  const auto wall =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(phases(run), (std::vector<std::string>{"WillLaunch", "DidLaunch", "DidBecomeActive",
                                                   "WillTerminate", "DidExit"}))
      << run.out;
  // The task posted by a DidLaunch handler runs after the launch.
  const auto out = run.out_lines();
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[2], "task after launch");
  EXPECT_TRUE(has_line(out, "size 800 600")) << run.out;
  EXPECT_TRUE(has_line(out, "windows 1"));
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  const auto err = run.err_lines();
  ASSERT_FALSE(err.empty());
  const std::regex exit_line(
      R"(^INFO  qor_core::lifecycle: Clean exit for .+ v0\.5\.0 \(release\) after ([0-9]{2}):([0-9]{2}):([0-9]{2})\. Memory usage: [0-9]+\.[0-9]{2} MB$)");
  std::smatch exit_parts;
  ASSERT_TRUE(std::regex_match(err.back(), exit_parts, exit_line)) << run.err;
  // The program quits itself 2.5 s after it starts; the run it reports lies within the run seen
  // from here, however long a loaded or instrumented machine took.
  const auto part = [&](std::size_t at) { return std::stoi(exit_parts[at].str()); };
  const std::chrono::seconds reported(part(1) * 3600 + part(2) * 60 + part(3));
  EXPECT_GE(reported, std::chrono::seconds(2)) << err.back();
  EXPECT_LE(reported, wall) << err.back();
  int exit_lines = 0;
  for (const auto& line : err) exit_lines += line.find("Clean exit for") != std::string::npos;
  EXPECT_EQ(exit_lines, 1);
}

// A quit signal once the program's ending has run (a session that ends sends more than one)
// leaves the exit as it was: clean, with its exit line, rather than a kill.
TEST_F(FirstWindow, AQuitSignalAtTheEndOfTheRunKeepsTheCleanExit) {
  for (const char* signal : {"SIGTERM", "SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    const ProgramRun run =
        run_program({{"QOR_TEST_SIGNAL_AT_END", signal}, {"QOR_TEST_QUIT_MS", "500"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has_line(run.out_lines(), "phase DidExit")) << run.out;
    EXPECT_NE(run.err.find("Clean exit for"), std::string::npos) << run.err;
  }
}

// A store whose write never ends (a disk that hung) does not hold the program's end: once the
// exit's wait for saves is over, the program ends, its exit a failed one that says what was not
// saved, although its writer is still in the store.
TEST_F(FirstWindow, AStoreThatNeverAnswersEndsTheRunWithAFailure) {
  qor_testing::TempDir home;
  const ProgramRun run = run_program({{"QOR_TEST_STUCK_SAVE", "1"},
                                      {"QOR_TEST_QUIT_MS", "500"},
                                      {"QOR_PREFS_DIR", home.path().native()}});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(has_line(run.out_lines(), "phase DidExit")) << run.out;
  EXPECT_TRUE(has_line(run.err_lines(),
                       "ERROR qor::prefs: could not save `test.stuck` to preferences: the store did "
                       "not answer within 10000 ms"))
      << run.err;
  const std::regex exit_line(
      R"(^ERROR qor_core::lifecycle: Exit with a failure for First Window v0\.5\.0 \(release\) after [0-9:]+: the preference store did not answer within 10 s: `test\.stuck` not saved\. Memory usage: .*$)");
  ASSERT_FALSE(run.err_lines().empty());
  EXPECT_TRUE(std::regex_match(run.err_lines().back(), exit_line)) << run.err;
}

// With the writer stuck, the windows are taken down before the program waits for it, rather
// than left on screen, frozen, for the whole wait.
TEST_F(FirstWindow, TheWindowsGoBeforeTheEndWaitsForAStoreThatNeverAnswers) {
  qor_testing::TempDir home;
  const ProgramRun run = run_program({{"QOR_TEST_STUCK_SAVE", "1"},
                                      {"QOR_TEST_QUIT_MS", "500"},
                                      {"QOR_PREFS_DIR", home.path().native()}});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> out = run.out_lines();
  const auto down = std::find(out.begin(), out.end(), "windows down");
  ASSERT_NE(down, out.end()) << run.out;
  // Seen while the writer waits: before the program's end reported its exit.
  EXPECT_NE(std::find(down, out.end(), "phase DidExit"), out.end()) << run.out;
}

// A store whose every open hangs (a network home that stopped answering) holds up neither the
// window nor the program's end: the content's read answers nothing after the store's bound, the
// window comes up, and a quit signal ends the program at once, with nothing left to save.
TEST_F(FirstWindow, AStoreThatHangsAtTheStartHoldsUpNeitherTheWindowNorTheEnd) {
  qor_testing::TempDir home;
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = run_program({{"QOR_TEST_HUNG_STORE", "1"},
                                      {"QOR_TEST_TERM_MS", "1000"},
                                      {"QOR_TEST_QUIT_MS", "60000"},
                                      {"QOR_PREFS_DIR", home.path().native()}});
  const auto wall = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> out = run.out_lines();
  EXPECT_TRUE(has_line(out, "test.key none")) << run.out;
  EXPECT_TRUE(has_line(out, "windows 1")) << run.out;
  EXPECT_TRUE(has_line(out, "phase DidExit")) << run.out;
  EXPECT_NE(run.err.find("did not answer within 2000 ms; the values it holds are taken as absent"),
            std::string::npos)
      << run.err;
  // The quit signal ended it, not the program's own quit (60 s) nor its watchdog (30 s).
  EXPECT_LT(wall, std::chrono::seconds(25)) << run.err;
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST_F(FirstWindow, MalformedWindowSizesKeepTheDescriptionsSize) {
  for (const char* text : {"1024X768", "1024", "x768", "0x768", "-5x10"}) {
    const ProgramRun run = run_program({{"QOR_WINDOW", text}, {"QOR_TEST_QUIT_MS", "400"}});
    EXPECT_TRUE(has_line(run.out_lines(), "size 960 640")) << text << "\n" << run.out;
  }
}

// The remembered lines of the frames file under `home`, wherever the application keeps it.
std::vector<std::string> remembered_lines(const std::filesystem::path& home) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (entry.path().filename() != "qor-windows.txt") continue;
    std::ifstream file(entry.path());
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  return {};
}

TEST_F(FirstWindow, TheNextRunOpensAtTheRememberedSize) {
  const qor_testing::TempDir home;
  const std::pair<std::string, std::string> config{"XDG_CONFIG_HOME", home.path().string()};
  const std::pair<std::string, std::string> key{"QOR_TEST_FRAME_KEY", "first"};
  const std::pair<std::string, std::string> quick{"QOR_TEST_QUIT_MS", "800"};
  const ProgramRun first = run_program({config, key, quick, {"QOR_WINDOW", "700x500"}});
  EXPECT_EQ(first.status, 0);
  // The content's size, below the header bar, is remembered at exit.
  const std::vector<std::string> after_first = remembered_lines(home.path());
  ASSERT_EQ(after_first.size(), 1u) << first.err;
  const std::vector<std::string> fields = qor::split(after_first[0], "\t");
  ASSERT_EQ(fields.size(), 6u) << after_first[0];
  EXPECT_EQ(fields[0], "first");
  EXPECT_EQ(fields[5], "0");
  const double width = std::stod(fields[3]);
  const double height = std::stod(fields[4]);
  EXPECT_LE(width, 700);
  EXPECT_GT(width, 600);
  EXPECT_LT(height, 500);
  EXPECT_GT(height, 400);
  // Without QOR_WINDOW the description says 960 by 640; the remembered size wins, and the next
  // exit remembers the same size again.
  const ProgramRun second = run_program({config, key, quick});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(remembered_lines(home.path()), after_first) << second.out;
}

TEST_F(FirstWindow, MaximizingReportsTheStateAndItsSettledValue) {
  const ProgramRun run = run_program({{"QOR_LOG", "debug"}, {"QOR_TEST_MAXIMIZE", "1"}});
  const auto err = run.err_lines();
  std::size_t now = err.size();
  std::size_t settled = err.size();
  for (std::size_t i = 0; i < err.size(); ++i) {
    if (err[i] == "DEBUG qor_toolkit_gtk: gtk: window state now 2" && now == err.size()) now = i;
    if (err[i] == "DEBUG qor_toolkit_gtk: gtk: window state settled at 2") settled = i;
  }
  EXPECT_LT(now, err.size()) << run.err;
  EXPECT_LT(settled, err.size()) << run.err;
  EXPECT_LT(now, settled);
}

TEST_F(FirstWindow, ThemeAndAnimationsFollowTheEnvironment) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string scheme;
    std::string animations;
  };
  const std::vector<Case> cases = {
      {{{"QOR_THEME", "dark"}}, "scheme 4", "animations on"},
      {{{"QOR_THEME", "Dark"}}, "scheme 0", "animations on"},
      {{{"QOR_THEME", "light"}, {"QOR_SCRIPT", ""}}, "scheme 1", "animations on"},
      {{{"QOR_SCRIPT", "x"}}, "scheme 0", "animations off"},
  };
  for (const Case& c : cases) {
    auto env = c.env;
    env.emplace_back("QOR_TEST_QUIT_MS", "400");
    const ProgramRun run = run_program(env);
    EXPECT_TRUE(has_line(run.out_lines(), c.scheme)) << run.out;
    EXPECT_TRUE(has_line(run.out_lines(), c.animations)) << run.out;
  }
}

TEST_F(FirstWindow, AnInvalidApplicationIdFallsBackWithAWarning) {
  const ProgramRun run = run_program({{"QOR_APP_ID", "not an id"}, {"QOR_TEST_QUIT_MS", "400"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(has_line(run.out_lines(), "windows 1")) << run.out << run.err;
  EXPECT_NE(run.err.find("WARN  qor_toolkit_gtk: gtk: QOR_APP_ID \"not an id\" is not a valid "
                         "application id; using dev.qor.apps.Default"),
            std::string::npos)
      << run.err;
}

TEST_F(FirstWindow, ADocumentOnTheCommandLineOpensTheWindowAndTheDocument) {
  const qor_core::GOwned<gchar> path(
      g_build_filename(g_get_tmp_dir(), "qor-first-window-doc.txt", nullptr));
  std::ofstream(path.get()) << "text";
  const ProgramRun run =
      run_program({{"QOR_LOG", "debug"}, {"QOR_TEST_QUIT_MS", "600"}}, {path.get()});
  const std::string uri(
      qor_core::GOwned<gchar>(g_filename_to_uri(path.get(), nullptr, nullptr)).get());
  EXPECT_NE(run.err.find("DEBUG qor_toolkit_gtk: gtk: open request [\"" + uri + "\"]"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(has_line(run.out_lines(), "windows 1")) << run.out;
  EXPECT_TRUE(has_line(run.out_lines(), "documents [\"" + uri + "\"]")) << run.out;
  g_remove(path.get());
}

}  // namespace
}  // namespace first_window_gui_test
