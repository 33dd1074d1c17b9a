// Qor Loom started as a process with automation on: items are added, named, marked done,
// searched, undone and redone over the automation socket, the program quits with Primary+q, and
// a second start on the same folders finds the items again; choices made in the preferences
// window are stored and still in effect after a restart.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automated_program.hpp"
#include "qor/text.hpp"
#include "qor/unique_fd.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qor_e2e::free_port;
using qor_e2e::read_file;
using qor_testing::ScriptClient;

constexpr std::string_view kToken = "loom-e2e-token";

// Whether a reply reports success; replies may carry more members (evidence, data).
::testing::AssertionResult succeeded(const std::string& reply) {
  if (reply.find(R"("ok":true)") != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << reply;
}

// An Xvfb display of the test's own, named in DISPLAY while it lives: the keys pressed through
// the X test extension then reach Loom's window and no other test's.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, fds[1], 3);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "Xvfb";
    std::string fd_flag = "-displayfd";
    std::string fd = "3";
    std::string screen_flag = "-screen";
    std::string screen = "0";
    std::string geometry = "1280x1024x24";
    std::string no_tcp = "-nolisten";
    std::string tcp = "tcp";
    char* argv[] = {program.data(),     fd_flag.data(), fd.data(),
                    screen_flag.data(), screen.data(),  geometry.data(),
                    no_tcp.data(),      tcp.data(),     nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &files, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (!number.empty()) env_.set("DISPLAY", ":" + number);
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

 private:
  pid_t pid_ = -1;
  qor_testing::ScopedEnv env_;
};

// Presses Primary+q on the display as a keyboard would, through the X test extension: the
// automation's key step reaches the element tree, not the application's accelerators. Without a
// window manager the focus follows the pointer, which is moved onto the main window first. The
// X libraries are opened at run time; their headers' macros clash with the test framework's.
bool press_primary_q() {
  struct Display;
  constexpr unsigned long kControlL = 0xffe3;  // XK_Control_L
  constexpr unsigned long kQ = 0x0071;         // XK_q
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
  if (x11 == nullptr || xtst == nullptr) return false;
  auto open = reinterpret_cast<Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto keycode = reinterpret_cast<unsigned char (*)(Display*, unsigned long)>(
      ::dlsym(x11, "XKeysymToKeycode"));
  auto flush = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XFlush"));
  auto close = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XCloseDisplay"));
  auto key = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(
      ::dlsym(xtst, "XTestFakeKeyEvent"));
  auto motion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
      ::dlsym(xtst, "XTestFakeMotionEvent"));
  if (!open || !keycode || !flush || !close || !key || !motion) return false;
  Display* display = open(nullptr);
  if (display == nullptr) return false;
  motion(display, -1, 200, 200, 0);
  const unsigned int control = keycode(display, kControlL);
  const unsigned int q = keycode(display, kQ);
  key(display, control, 1, 0);
  key(display, q, 1, 0);
  key(display, q, 0, 0);
  key(display, control, 0, 0);
  flush(display);
  close(display);
  return true;
}

// One run of qor-loom on the folders of `home`, with automation on a free port; standard error
// goes to a file of its own.
class LoomRun {
 public:
  LoomRun(const qor_testing::TempDir& home, std::string name) : port_(free_port()) {
    err_path_ = home.path() / (name + ".err");
    env_.set("QORSCRIPT_PORT", "+" + std::to_string(port_)).set("QORSCRIPT_TOKEN", kToken);
    for (const char* unset : {"QOR_LOG", "QOR_WINDOW", "QOR_SCRIPT", "QOR_RECORD",
                              "QOR_LOG_ACTIONS", "QOR_APP_ID", "QOR_LOCALE", "QOR_THEME"}) {
      env_.unset(unset);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = QOR_LOOM_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~LoomRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LoomRun(const LoomRun&) = delete;
  LoomRun& operator=(const LoomRun&) = delete;

  bool connect(std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      try {
        client_ = std::make_unique<ScriptClient>(port_);
        return true;
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return false;
  }
  std::string step(std::string_view json, std::chrono::milliseconds timeout = 30s) {
    return client_->request(kToken, json, timeout).value_or("<no reply>");
  }
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    return status_;
  }
  std::string err() const { return read_file(err_path_); }

  // Announces the exit, then quits as the user does, with Primary+q; answers the status.
  std::optional<int> quit() {
    EXPECT_TRUE(succeeded(step(R"({"op":"expect_exit","within":10})")));
    EXPECT_TRUE(press_primary_q());
    return wait_exit();
  }

 private:
  qor_testing::ScopedEnv env_;
  std::uint16_t port_;
  std::filesystem::path err_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::unique_ptr<ScriptClient> client_;
};

std::size_t summary_lines(const std::string& err) {
  const std::regex exit_line(
      R"(^INFO  qor_core::lifecycle: Clean exit for Qor Loom v0\.5\.0 .*Memory usage: [0-9]+\.[0-9]{2} MB$)");
  std::size_t n = 0;
  for (const std::string& line : qor::lines(err)) n += std::regex_match(line, exit_line) ? 1 : 0;
  return n;
}

std::string stored_preferences(const qor_testing::TempDir& home) {
  return read_file(home.path() / "prefs" / "dev.qor.loom.Starter.store");
}

bool stores_line(const qor_testing::TempDir& home, std::string_view line) {
  for (const std::string& stored : qor::lines(stored_preferences(home))) {
    if (stored == line) return true;
  }
  return false;
}

std::string stored_items(const qor_testing::TempDir& home) {
  const std::string store = stored_preferences(home);
  for (const std::string& line : qor::lines(store)) {
    if (line.starts_with("app.items=")) return line.substr(10);
  }
  return {};
}

TEST(LoomE2e, AnEditedItemSurvivesAQuitAndARestart) {
  PrivateDisplay display;
  qor_testing::TempDir home;
  home.use_as_app_dirs();
  qor_testing::PrivateBus bus;
  {
    LoomRun run(home, "first");
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"field_name","timeout_secs":10})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"input","id":"field_name","text":"Milk"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"submit","id":"field_name"})")));
    EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"Milk","done":false,)"), std::string::npos)
        << stored_items(home);
    // The typing of one edit is one step.
    EXPECT_TRUE(succeeded(run.step(R"({"op":"undo"})")));
    EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"","done":false,)"), std::string::npos)
        << stored_items(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"redo"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_text","id":"field_name","text":"Milk"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toggle","id":"field_done"})")));
    EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"Milk","done":true,)"), std::string::npos)
        << stored_items(home);
    // Marking done is one step as well: the switch showing it records none of its own.
    EXPECT_TRUE(succeeded(run.step(R"({"op":"undo"})")));
    EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"Milk","done":false,)"), std::string::npos)
        << stored_items(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"redo"})")));
    EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"Milk","done":true,)"), std::string::npos)
        << stored_items(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":"MILK"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":"zz"})")));
    EXPECT_TRUE(succeeded(run.step(
        R"({"op":"assert_text","id":"items_empty","text":"No items match the search."})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":""})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));
    EXPECT_EQ(run.quit(), 0) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
    EXPECT_NE(run.err().find("INFO  qorapp::model: Created item 2"), std::string::npos);
  }
  const std::string saved = stored_items(home);
  EXPECT_NE(saved.find(R"({"id":2,"name":"Milk","done":true,)"), std::string::npos) << saved;
  {
    LoomRun run(home, "second");
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":"milk"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));
    EXPECT_EQ(run.quit(), 0) << run.err();
    EXPECT_EQ(run.err().find("could not read `app.items`"), std::string::npos) << run.err();
  }
  EXPECT_EQ(stored_items(home), saved);
}

TEST(LoomE2e, ChoicesInThePreferencesWindowAreStoredAndKept) {
  PrivateDisplay display;
  qor_testing::TempDir home;
  home.use_as_app_dirs();
  qor_testing::PrivateBus bus;
  {
    LoomRun run(home, "first");
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_preferences"})"))) << run.err();
    // Both pages' controls: the general section's and the items section's.
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"theme_picker","timeout_secs":10})")))
        << run.err();
    ASSERT_TRUE(
        succeeded(run.step(R"({"op":"wait_for","id":"pref:app.show_done","timeout_secs":10})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"select","id":"theme_picker","index":1})")));
    EXPECT_TRUE(stores_line(home, "qor.appearance=dark")) << stored_preferences(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toggle","id":"pref:app.show_done"})")));
    EXPECT_TRUE(stores_line(home, "app.show_done=false")) << stored_preferences(home);
    // The modal preferences window holds the keyboard: this run ends with its process, after
    // the store has been written.
  }
  {
    LoomRun run(home, "second");
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_preferences"})")));
    ASSERT_TRUE(
        succeeded(run.step(R"({"op":"wait_for","id":"pref:app.show_done","timeout_secs":10})")));
    EXPECT_TRUE(
        succeeded(run.step(R"({"op":"assert_value","id":"pref:app.show_done","value":false})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_value","id":"theme_picker","value":1})")));
  }
  EXPECT_TRUE(stores_line(home, "qor.appearance=dark")) << stored_preferences(home);
  EXPECT_TRUE(stores_line(home, "app.show_done=false")) << stored_preferences(home);
}

TEST(LoomE2e, RunsWithoutASessionBusOrRuntimeFolder) {
  PrivateDisplay display;
  qor_testing::TempDir home;
  home.use_as_app_dirs();
  qor_testing::ScopedEnv env;
  env.unset("DBUS_SESSION_BUS_ADDRESS").unset("XDG_RUNTIME_DIR");
  LoomRun run(home, "alone");
  ASSERT_TRUE(run.connect());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
      << run.err();
  EXPECT_EQ(run.quit(), 0) << run.err();
  EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
  // Quit untouched on a first start: only the open section is stored.
  EXPECT_EQ(read_file(home.path() / "prefs" / "dev.qor.loom.Starter.store"),
            "qor.nav.app.section=welcome\n");
}

}  // namespace
