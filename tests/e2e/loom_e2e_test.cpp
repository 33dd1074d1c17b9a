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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "automated_program.hpp"
#include "qor/text.hpp"
#include "qor/unique_fd.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qor_e2e::ReservedPort;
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

// Keys pressed on the display as a keyboard would, through the X test extension: they take the
// real input path, application accelerators included. Without a window manager the focus follows
// the pointer, which is moved onto the main window first. The X libraries are opened at run time;
// their headers' macros clash with the test framework's.
class XKeyboard {
 public:
  static constexpr unsigned long kControl = 0xffe3;  // XK_Control_L
  static constexpr unsigned long kShift = 0xffe1;    // XK_Shift_L
  static constexpr unsigned long kEnd = 0xff57;      // XK_End

  XKeyboard() {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW);
    if (x11 == nullptr || xtst == nullptr) return;
    auto open = reinterpret_cast<Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
    keycode_ = reinterpret_cast<unsigned char (*)(Display*, unsigned long)>(
        ::dlsym(x11, "XKeysymToKeycode"));
    flush_ = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XFlush"));
    close_ = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XCloseDisplay"));
    key_ = reinterpret_cast<int (*)(Display*, unsigned int, int, unsigned long)>(
        ::dlsym(xtst, "XTestFakeKeyEvent"));
    auto motion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
        ::dlsym(xtst, "XTestFakeMotionEvent"));
    if (!open || !keycode_ || !flush_ || !close_ || !key_ || !motion) return;
    display_ = open(nullptr);
    if (display_ != nullptr) motion(display_, -1, 200, 200, 0);
  }
  ~XKeyboard() {
    if (display_ != nullptr) close_(display_);
  }
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  explicit operator bool() const { return display_ != nullptr; }

  // Holds the modifiers down while `key` is pressed and released.
  void press(unsigned long key, std::initializer_list<unsigned long> modifiers = {}) {
    if (display_ == nullptr) return;
    for (unsigned long modifier : modifiers) key_(display_, keycode_(display_, modifier), 1, 0);
    key_(display_, keycode_(display_, key), 1, 0);
    key_(display_, keycode_(display_, key), 0, 0);
    for (unsigned long modifier : modifiers) key_(display_, keycode_(display_, modifier), 0, 0);
    flush_(display_);
  }
  void primary(char key) { press(static_cast<unsigned char>(key), {kControl}); }
  // Lower-case letters only: their key symbols are their characters.
  void type(std::string_view text) {
    for (char c : text) press(static_cast<unsigned char>(c));
  }

 private:
  struct Display;
  Display* display_ = nullptr;
  unsigned char (*keycode_)(Display*, unsigned long) = nullptr;
  int (*flush_)(Display*) = nullptr;
  int (*close_)(Display*) = nullptr;
  int (*key_)(Display*, unsigned int, int, unsigned long) = nullptr;
};

// What each Loom test runs in: an X display and folders of its own, and a session bus of its own
// or none at all (no bus address and no runtime folder).
enum class Bus : std::uint8_t { Private, None };

struct LoomWorld {
  explicit LoomWorld(Bus session_bus = Bus::Private) {
    home.use_as_app_dirs();
    if (session_bus == Bus::Private) {
      bus.emplace();
    } else {
      env.unset("DBUS_SESSION_BUS_ADDRESS").unset("XDG_RUNTIME_DIR");
    }
  }

  PrivateDisplay display;
  qor_testing::TempDir home;
  qor_testing::ScopedEnv env;
  std::optional<qor_testing::PrivateBus> bus;
};

// Presses Primary+q: the automation's key step reaches the element tree, not the application's
// accelerators.
bool press_primary_q() {
  XKeyboard keyboard;
  if (!keyboard) return false;
  keyboard.primary('q');
  return true;
}

// One run of qor-loom on the folders of `home`, with automation on a free port; standard error
// goes to a file of its own.
class LoomRun {
 public:
  LoomRun(const qor_testing::TempDir& home, std::string name, std::string_view token = kToken,
          std::string program = QOR_LOOM_PROGRAM) {
    err_path_ = home.path() / (name + ".err");
    env_.set("QORSCRIPT_PORT", "+" + std::to_string(port_.number()))
        .set("QORSCRIPT_TOKEN", token);
    for (const char* unset : {"QOR_LOG", "QOR_WINDOW", "QOR_SCRIPT", "QOR_RECORD",
                              "QOR_LOG_ACTIONS", "QOR_APP_ID", "QOR_LOCALE", "QOR_THEME"}) {
      env_.unset(unset);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
        client_ = std::make_unique<ScriptClient>(port_.number());
        return true;
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return false;
  }
  // Whether the program came up: connected, its navigation shown.
  ::testing::AssertionResult comes_up() {
    if (!connect()) return ::testing::AssertionFailure() << "no connection\n" << err();
    const std::string reply = step(fmt::format(
        R"({{"op":"wait_for","id":"nav","timeout_secs":{}}})", 20 * qor_testing::kSlowdown));
    if (!succeeded(reply)) return ::testing::AssertionFailure() << reply << "\n" << err();
    return ::testing::AssertionSuccess();
  }
  // A sanitizer's program may take that many times longer to answer.
  std::string step(std::string_view json,
                   std::chrono::milliseconds timeout = 30s * qor_testing::kSlowdown) {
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
  // Sends `signal` to the program, as a session that ends or a user that kills it does.
  void send(int signal) const { ::kill(pid_, signal); }
  pid_t pid() const { return pid_; }

  // Announces the exit, then quits as the user does, with Primary+q; answers the status.
  std::optional<int> quit() {
    EXPECT_TRUE(succeeded(step(R"({"op":"expect_exit","within":10})")));
    EXPECT_TRUE(press_primary_q());
    return wait_exit();
  }

 private:
  qor_testing::ScopedEnv env_;
  ReservedPort port_;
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
  // Line by line in place: a store may be tens of MiB.
  const std::string_view text = store;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with("app.items=")) return std::string(line.substr(10));
    at = end + 1;
  }
  return {};
}

// Whether `check` comes to answer true within `bound` (more under a sanitizer).
template <class F>
bool comes_true(F check, std::chrono::seconds bound = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + bound * qor_testing::kSlowdown;
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// What tells that a file was written again: a store is replaced by a rename.
struct FileStamp {
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stamp_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// Whether the stored items come to hold `text` within a few seconds (or `bound`): a change is
// written off the main thread, shortly after the step that made it. The store is read again only
// once it changed, so that waiting on a long one does not take the machine from the program.
bool items_come_to_hold(const qor_testing::TempDir& home, std::string_view text,
                        std::chrono::seconds bound = 10s) {
  const std::filesystem::path store = home.path() / "prefs" / "dev.qor.loom.Starter.store";
  std::optional<FileStamp> read;
  bool holds = false;
  return comes_true(
      [&] {
        const FileStamp now = stamp_of(store);
        if (read != now) {
          read = now;
          holds = stored_items(home).find(text) != std::string::npos;
        }
        return holds;
      },
      bound);
}

// Adds an item named `name` in the window of `run`.
void add_named_item(LoomRun& run, std::string_view name) {
  ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"field_name","timeout_secs":10})")));
  ASSERT_TRUE(
      succeeded(run.step(fmt::format(R"({{"op":"input","id":"field_name","text":"{}"}})", name))));
  ASSERT_TRUE(succeeded(run.step(R"({"op":"submit","id":"field_name"})")));
}

TEST(LoomE2e, AnEditedItemSurvivesAQuitAndARestart) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  {
    LoomRun run(home, "first");
    ASSERT_TRUE(run.comes_up());
    ASSERT_NO_FATAL_FAILURE(add_named_item(run, "Milk"));
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"Milk","done":false,)"))
        << stored_items(home);
    // The typing of one edit is one step.
    EXPECT_TRUE(succeeded(run.step(R"({"op":"undo"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"","done":false,)"))
        << stored_items(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"redo"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_text","id":"field_name","text":"Milk"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toggle","id":"field_done"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"Milk","done":true,)"))
        << stored_items(home);
    // Marking done is one step as well: the switch showing it records none of its own.
    EXPECT_TRUE(succeeded(run.step(R"({"op":"undo"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"Milk","done":false,)"))
        << stored_items(home);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"redo"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"Milk","done":true,)"))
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
    ASSERT_TRUE(run.comes_up());
    EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":"milk"})")));
    EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));
    EXPECT_EQ(run.quit(), 0) << run.err();
    EXPECT_EQ(run.err().find("could not read `app.items`"), std::string::npos) << run.err();
  }
  EXPECT_EQ(stored_items(home), saved);
}

// What `command` prints on standard output, the last newline removed.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The X windows of the process `pid` that are mapped, one id a line.
std::string shown_windows_of(pid_t pid) {
  return output_of(fmt::format("xdotool search --onlyvisible --pid {} 2>/dev/null", pid));
}

// Starting Loom again while it runs builds nothing: the second start hands the activation to the
// running program over the session bus and exits, and the running program shows its main window
// again, also when it was minimised (without a window manager, an unmap the program did not ask
// for is a minimise to it).
TEST(LoomE2e, ASecondStartPresentsTheRunningWindowAndBuildsNothing) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun first(home, "first");
  ASSERT_TRUE(first.comes_up());
  std::string window;
  ASSERT_TRUE(comes_true([&] { return !(window = shown_windows_of(first.pid())).empty(); }));
  ASSERT_EQ(window.find('\n'), std::string::npos) << "one main window: " << window;
  ASSERT_EQ(output_of("xdotool windowunmap --sync " + window + " && echo unmapped"), "unmapped");
  ASSERT_TRUE(comes_true([&] { return shown_windows_of(first.pid()).empty(); }));

  LoomRun second(home, "second");
  EXPECT_EQ(second.wait_exit(10s), 0) << second.err();
  EXPECT_TRUE(comes_true([&] { return shown_windows_of(first.pid()) == window; }))
      << shown_windows_of(first.pid()) << "\n" << first.err();
  // Nothing was built on either side: the display holds Loom's one window and no other.
  EXPECT_EQ(output_of("xdotool search --onlyvisible --name . 2>/dev/null"), window);
  EXPECT_TRUE(succeeded(first.step(R"({"op":"wait_for","id":"nav","timeout_secs":5})")));
  EXPECT_EQ(first.quit(), 0) << first.err();
}

// The kind the stored item `id` holds, as its picker shows it ("Note", "Idea", "To-do"; the
// store writes the last as "Todo").
std::string stored_kind(const qor_testing::TempDir& home, std::uint64_t id) {
  const std::regex item(fmt::format(R"re(\{{"id":{},[^}}]*"kind":"([A-Za-z]+)")re", id));
  std::smatch found;
  const std::string items = stored_items(home);
  if (!std::regex_search(items, found, item)) return std::string();
  return found[1].str() == "Todo" ? std::string("To-do") : found[1].str();
}

// The form only ever edits an item the list shows: undoing "New Item" closes its form (typing
// has nowhere to go), the item that reuses the id gets a form showing its own values, and an item
// the search hides leaves the form, so the trash cannot delete it unseen.
TEST(LoomE2e, TheFormAndTheTrashActOnlyOnAShownItem) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "run");
  ASSERT_TRUE(run.comes_up());
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"field_name","timeout_secs":10})")));
  ASSERT_TRUE(items_come_to_hold(home, R"({"id":2,)")) << stored_items(home);
  EXPECT_TRUE(succeeded(run.step(R"({"op":"undo"})")));
  EXPECT_TRUE(comes_true([&] { return stored_items(home).find(R"("id":2)") == std::string::npos; }))
      << stored_items(home);
  EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_missing","id":"field_name"})")));
  EXPECT_FALSE(succeeded(run.step(R"({"op":"input","id":"field_name","text":"Lost"})")));

  // The next item takes id 2 again and its form shows its own kind.
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"field_name","timeout_secs":10})")));
  ASSERT_TRUE(items_come_to_hold(home, R"({"id":2,)")) << stored_items(home);
  const std::string kind = stored_kind(home, 2);
  ASSERT_FALSE(kind.empty()) << stored_items(home);
  EXPECT_TRUE(succeeded(run.step(
      fmt::format(R"({{"op":"assert_native","id":"field_kind","text":"{}"}})", kind))));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"input","id":"field_name","text":"Milk"})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"submit","id":"field_name"})")));
  EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"Milk",)")) << stored_items(home);

  // Hidden by the search, the selected item leaves the form; the trash deletes nothing.
  EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":"zz"})")));
  EXPECT_TRUE(succeeded(run.step(
      R"({"op":"assert_text","id":"items_empty","text":"No items match the search."})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_missing","id":"field_name"})")));
  run.step(R"({"op":"toolbar","item":"tb_delete"})");
  EXPECT_TRUE(succeeded(run.step(R"({"op":"toolbar","item":"qor::search","text":""})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));
  EXPECT_EQ(run.quit(), 0) << run.err();
  EXPECT_NE(stored_items(home).find(R"({"id":2,"name":"Milk",)"), std::string::npos)
      << stored_items(home);
  EXPECT_EQ(run.err().find("Deleted item"), std::string::npos) << run.err();
}

// Whether the name field comes to show `text`: keys are handled after they reach the display.
bool name_field_shows(LoomRun& run, std::string_view text) {
  const std::string step =
      nlohmann::json{{"op", "assert_text"}, {"id", "field_name"}, {"text", text}}.dump();
  return comes_true([&] { return succeeded(run.step(step)); });
}

// The keys a user edits a name with: undo ends the edit being typed, so it takes back only that
// typing and redo brings it back; select all, cut, copy and paste reach the field by key and
// through the Edit menu.
TEST(LoomE2e, TheNameFieldKeepsItsEditingKeysAndUndoTakesBackOneEdit) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "keys");
  ASSERT_TRUE(run.comes_up());
  ASSERT_NO_FATAL_FAILURE(add_named_item(run, "milk"));
  ASSERT_TRUE(items_come_to_hold(home, R"("name":"milk")")) << stored_items(home);
  ASSERT_TRUE(succeeded(run.step(R"({"op":"focus","id":"field_name"})")));
  XKeyboard keys;
  ASSERT_TRUE(keys);

  keys.press(XKeyboard::kEnd);
  keys.type("x");
  ASSERT_TRUE(name_field_shows(run, "milkx")) << run.err();
  keys.primary('z');
  EXPECT_TRUE(name_field_shows(run, "milk")) << "undo takes back the typing only";
  EXPECT_TRUE(items_come_to_hold(home, R"("name":"milk")")) << stored_items(home);
  keys.press('z', {XKeyboard::kControl, XKeyboard::kShift});
  EXPECT_TRUE(name_field_shows(run, "milkx")) << "redo brings the typing back";
  EXPECT_TRUE(items_come_to_hold(home, R"("name":"milkx")")) << stored_items(home);

  keys.primary('a');
  keys.type("tea");
  EXPECT_TRUE(name_field_shows(run, "tea")) << "typing replaces what select all selected";
  keys.primary('a');
  keys.primary('c');
  keys.press(XKeyboard::kEnd);
  keys.primary('v');
  EXPECT_TRUE(name_field_shows(run, "teatea"));
  keys.primary('a');
  keys.primary('x');
  EXPECT_TRUE(name_field_shows(run, ""));
  keys.primary('v');
  EXPECT_TRUE(name_field_shows(run, "teatea"));

  // The Edit menu's items act on the focused field as well.
  keys.press(XKeyboard::kEnd);
  keys.type("s");
  ASSERT_TRUE(name_field_shows(run, "teateas"));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_select_all"})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_copy"})")));
  // Keys and automation steps reach the program by separate ways: a character typed after End
  // shows once End has been handled, before the paste step is sent.
  keys.press(XKeyboard::kEnd);
  keys.type("-");
  ASSERT_TRUE(name_field_shows(run, "teateas-"));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_paste"})")));
  EXPECT_TRUE(name_field_shows(run, "teateas-teateas"));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_select_all"})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_cut"})")));
  EXPECT_TRUE(name_field_shows(run, ""));
  EXPECT_EQ(run.quit(), 0) << run.err();
}

// What the program `pid` shows on the display: windows of their own, and popups (popovers, which
// the X server knows as windows that bypass the window manager) taller than a tooltip.
struct ShownWindows {
  int windows = 0;
  int popups = 0;
};
ShownWindows shown_windows_by_kind(pid_t pid) {
  constexpr int kTooltipHeight = 60;
  static const std::regex height(R"(\n\s*Height: ([0-9]+))");
  ShownWindows shown;
  for (const std::string& id : qor::lines(shown_windows_of(pid))) {
    const std::string info = output_of("xwininfo -id " + id);
    std::smatch found;
    if (!std::regex_search(info, found, height)) continue;
    if (info.find("Override Redirect State: yes") == std::string::npos) {
      ++shown.windows;
    } else if (std::stoi(found[1].str()) > kTooltipHeight) {
      ++shown.popups;
    }
  }
  return shown;
}

// Where the user is when Primary+Q comes, with a name typed into a new item's field.
enum class QuitFrom : std::uint8_t { TypeList, NameFieldMenu, EmojiChooser, Preferences, About };

std::string quit_from_name(const ::testing::TestParamInfo<QuitFrom>& info) {
  switch (info.param) {
    case QuitFrom::TypeList:
      return "TypeList";
    case QuitFrom::NameFieldMenu:
      return "NameFieldMenu";
    case QuitFrom::EmojiChooser:
      return "EmojiChooser";
    case QuitFrom::Preferences:
      return "PreferencesWindow";
    case QuitFrom::About:
      return "AboutWindow";
  }
  return "Unknown";
}

class LoomQuit : public ::testing::TestWithParam<QuitFrom> {};

// Primary+Q ends the program from every popup and window of it, and what was typed is stored.
TEST_P(LoomQuit, PrimaryQEndsTheProgramWithTheTypingStored) {
  constexpr unsigned long kMenuKey = 0xff67;  // XK_Menu
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "quit");
  ASSERT_TRUE(run.comes_up());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"field_name","timeout_secs":10})")));
  ASSERT_TRUE(succeeded(run.step(R"({"op":"focus","id":"field_name"})")));
  XKeyboard keys;
  ASSERT_TRUE(keys);
  keys.type("kiwi");
  ASSERT_TRUE(name_field_shows(run, "kiwi")) << run.err();

  const ShownWindows before = shown_windows_by_kind(run.pid());
  bool own_window = false;
  switch (GetParam()) {
    case QuitFrom::TypeList:
      ASSERT_TRUE(succeeded(run.step(R"({"op":"focus","id":"field_kind"})")));
      keys.press(' ');
      break;
    case QuitFrom::NameFieldMenu:
      keys.press(kMenuKey);
      break;
    case QuitFrom::EmojiChooser:
      keys.press('.', {XKeyboard::kControl});
      break;
    case QuitFrom::Preferences:
      keys.primary(',');
      own_window = true;
      break;
    case QuitFrom::About:
      ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"qor_about"})"))) << run.err();
      own_window = true;
      break;
  }
  ASSERT_TRUE(comes_true([&] {
    const ShownWindows now = shown_windows_by_kind(run.pid());
    return own_window ? now.windows > before.windows : now.popups > before.popups;
  })) << "nothing opened";

  EXPECT_EQ(run.quit(), 0) << run.err();
  EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
  EXPECT_NE(stored_items(home).find(R"("name":"kiwi")"), std::string::npos) << stored_items(home);
}

INSTANTIATE_TEST_SUITE_P(FromEveryPopupAndWindow, LoomQuit,
                         ::testing::Values(QuitFrom::TypeList, QuitFrom::NameFieldMenu,
                                           QuitFrom::EmojiChooser, QuitFrom::Preferences,
                                           QuitFrom::About),
                         quit_from_name);

TEST(LoomE2e, ChoicesInThePreferencesWindowAreStoredAndKept) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  {
    LoomRun run(home, "first");
    ASSERT_TRUE(run.comes_up());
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
    ASSERT_TRUE(run.comes_up());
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

// The section is written off the main thread; the one open when the program quits is on disk.
TEST(LoomE2e, TheSectionOpenAtQuitIsStored) {
  PrivateDisplay display;
  qor_testing::TempDir home;
  home.use_as_app_dirs();
  qor_testing::PrivateBus bus;
  LoomRun run(home, "section");
  ASSERT_TRUE(run.connect());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
      << run.err();
  EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();  // opens Items
  EXPECT_EQ(run.quit(), 0) << run.err();
  EXPECT_TRUE(stores_line(home, "qor.nav.app.section=items")) << stored_preferences(home);
}

TEST(LoomE2e, RunsWithoutASessionBusOrRuntimeFolder) {
  LoomWorld world(Bus::None);
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "alone");
  ASSERT_TRUE(run.comes_up());
  EXPECT_EQ(run.quit(), 0) << run.err();
  EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
  // Quit untouched on a first start: only the open section is stored.
  EXPECT_EQ(read_file(home.path() / "prefs" / "dev.qor.loom.Starter.store"),
            "qor.nav.app.section=welcome\n");
}

// The "data", "png_base64" or other member of a reply line.
nlohmann::json reply_member(const std::string& reply, const char* member) {
  const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
  if (!parsed.is_object() || !parsed.contains(member)) return nullptr;
  return parsed[member];
}

// The PNG of a screenshot reply, decoded by gdk-pixbuf; null when it is not there.
qor_core::GRef<GdkPixbuf> screenshot_pixbuf(const std::string& reply) {
  const nlohmann::json encoded = reply_member(reply, "png_base64");
  if (!encoded.is_string()) return {};
  gsize size = 0;
  const qor_core::GOwned<gchar> bytes(
      reinterpret_cast<gchar*>(g_base64_decode(encoded.get<std::string>().c_str(), &size)));
  if (size < 8 || std::memcmp(bytes.get(), "\x89PNG\r\n\x1a\n", 8) != 0) return {};
  qor_core::GRef<GdkPixbufLoader> loader =
      qor_core::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  const bool fed = gdk_pixbuf_loader_write(
                       loader.get(), reinterpret_cast<const guchar*>(bytes.get()), size, nullptr) &&
                   gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!fed) return {};
  return qor_core::GRef<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// "#rrggbb" of the pixbuf's pixel at (x, y), with `shift` added to red (wrapping).
std::string pixel_color(GdkPixbuf* pixbuf, int x, int y, int shift = 0) {
  const guchar* row = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* px = row + x * gdk_pixbuf_get_n_channels(pixbuf);
  return fmt::format("#{:02x}{:02x}{:02x}", (px[0] + shift) % 256, px[1], px[2]);
}

// The element's frame on screen (its native widget's bounds in the window: "x", "y", "width",
// "height"), from the failure text of a check that cannot pass; fewer members when it is not
// there.
std::map<std::string, double> native_frame(LoomRun& run, std::string_view id) {
  const std::string text = run.step(fmt::format(
      R"({{"op":"assert_frame","id":"{}","width":-1000,"height":-1000,"x":-1000,"y":-1000,"tolerance":0}})",
      id));
  std::map<std::string, double> frame;
  const std::regex field(R"(native (width|height|x|y) (-?[0-9.]+) )");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), field);
       it != std::sregex_iterator(); ++it) {
    frame[(*it)[1]] = std::stod((*it)[2]);
  }
  EXPECT_EQ(frame.size(), 4U) << text;
  return frame;
}

TEST(LoomE2e, RoutesSizeClassesAndTestsOverTheSocket) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "whole");
  ASSERT_TRUE(run.comes_up());

  EXPECT_TRUE(succeeded(run.step(R"({"op":"navigate","route":"items"})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_route","route":"items"})")));
  EXPECT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));

  const std::string refused = run.step(R"({"op":"size_class","width":"Medium"})");
  EXPECT_EQ(reply_member(refused, "error"),
            "size_class: unknown width \"Medium\" (auto|compact|medium|expanded|large|extra-large)")
      << refused;
  EXPECT_EQ(reply_member(refused, "retryable"), false);
  EXPECT_TRUE(succeeded(run.step(R"({"op":"size_class","width":"medium"})")));
  // The 960 × 640 window is Expanded once the forced classes are released.
  EXPECT_TRUE(succeeded(run.step(R"({"op":"resize","width":960,"height":640})")));
  const std::string narrow = run.step(R"({"op":"resize","width":500,"height":640})");
  EXPECT_EQ(reply_member(narrow, "error"),
            "resize to 500x640 wants width Compact, window reports Some(SizeClass { width: "
            "Expanded, height: Medium }) (a width within a few points of a breakpoint can fall "
            "the other side of it once safe-area insets come out \u2014 aim for mid-bucket)")
      << narrow;

  // Sizes far outside a window's are written out in full.
  const std::string extreme = run.step(R"({"op":"resize","width":1e21,"height":0.000001})");
  EXPECT_EQ(reply_member(extreme, "error"),
            "resize to 1000000000000000000000x0.000001 wants width ExtraLarge, window reports "
            "Some(SizeClass { width: Expanded, height: Medium }) (a width within a few points of "
            "a breakpoint can fall the other side of it once safe-area insets come out \u2014 "
            "aim for mid-bucket)")
      << extreme;

  const std::string report = run.step(R"({"op":"run_tests","timeout_secs":20})");
  const nlohmann::json data = reply_member(report, "data");
  ASSERT_TRUE(data.is_object()) << report;
  EXPECT_EQ(data["tests"], nlohmann::json::array());
  EXPECT_EQ(data["caps"].size(), 90U);

  EXPECT_EQ(run.quit(), 0) << run.err();
}

TEST(LoomE2e, ScreenshotsAndPixelsOverTheSocket) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  LoomRun run(home, "pixels");
  ASSERT_TRUE(run.comes_up());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"navigate","route":"items"})")));
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"item_list","timeout_secs":10})")));

  // A capture of the window, and the colour at the centre of the item list read from it.
  const std::string shot = run.step(R"({"op":"screenshot","name":"items"})");
  if (reply_member(shot, "error") == "screenshot readiness: no window to capture") {
    GTEST_SKIP() << "this backend arms no render checkpoint yet";
  }
  const qor_core::GRef<GdkPixbuf> pixbuf = screenshot_pixbuf(shot);
  ASSERT_NE(pixbuf.get(), nullptr) << shot.substr(0, 300);
  EXPECT_TRUE(reply_member(shot, "capture_revision").is_number()) << shot.substr(0, 300);
  // The list's frame on screen (the native widget's bounds in the window).
  std::map<std::string, double> frame = native_frame(run, "item_list");
  ASSERT_EQ(frame.size(), 4U);
  // The list sits in the split's content pane, past the sidebar: the element tree measures it
  // from the window's content as the widget does.
  EXPECT_GT(frame["x"], 0.0);
  const std::string placed = run.step(fmt::format(
      R"({{"op":"assert_frame","id":"item_list","x":{},"y":{},"width":{},"height":{}}})",
      frame["x"], frame["y"], frame["width"], frame["height"]));
  EXPECT_TRUE(succeeded(placed)) << placed;
  // The capture holds the 960 × 640 content at its scale, any extra height above it.
  const double scale = gdk_pixbuf_get_width(pixbuf.get()) / 960.0;
  const double above = std::max(gdk_pixbuf_get_height(pixbuf.get()) / scale - 640.0, 0.0);
  const int px = static_cast<int>((frame["x"] + frame["width"] / 2) * scale);
  const int py = static_cast<int>((frame["y"] + frame["height"] / 2 + above) * scale);
  const std::string color = pixel_color(pixbuf.get(), px, py);
  const std::string sample = R"({"op":"sample_pixel","id":"item_list","x":0.5,"y":0.5,"color":")";
  EXPECT_TRUE(succeeded(run.step(sample + color + R"("})"))) << color;
  const std::string off = run.step(sample + pixel_color(pixbuf.get(), px, py, 100) + R"("})");
  EXPECT_NE(reply_member(off, "error").get<std::string>().find(R"("item_list" at (0.5, 0.5): )"),
            std::string::npos)
      << off;
  EXPECT_EQ(run.quit(), 0) << run.err();
}

// Whether the stored items hold every id from 1 (the first start's default item) to `last`.
::testing::AssertionResult holds_items_up_to(const std::string& saved, int last) {
  for (int id = 1; id <= last; ++id) {
    if (saved.find(fmt::format(R"({{"id":{},)", id)) == std::string::npos) {
      return ::testing::AssertionFailure() << "item " << id << " is missing from " << saved;
    }
  }
  return ::testing::AssertionSuccess();
}

// A change is kept however the program ends: killed once its save is done, or ended by a
// session's signal (quitting through the application's quit, which writes what is queued and
// reports a clean exit). Each start finds what the runs before it kept. How soon a save is done
// is a benchmark's subject (bench/loom_save_bench.cpp), not this test's: on a busy disk an fsync
// may take any time.
TEST(LoomE2e, AnAddedItemIsKeptHoweverTheProgramEnds) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  struct Ending {
    int signal;
    std::string_view name;
  };
  const std::vector<Ending> endings = {{SIGKILL, "SIGKILL"}, {SIGKILL, "SIGKILL"},
                                       {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"},
                                       {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"}};
  int item = 1;  // the first start holds the default item
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    ++item;
    LoomRun run(home, fmt::format("run{}", item));
    ASSERT_TRUE(run.comes_up());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    if (ending.signal == SIGKILL) {
      // The save is done once the store holds the item: it is written to a temporary file that
      // is renamed over the store, so what stands at the store's path is a whole save.
      ASSERT_TRUE(items_come_to_hold(home, fmt::format(R"({{"id":{},"name":"")", item)))
          << stored_items(home) << "\n" << run.err();
    }
    run.send(ending.signal);
    const std::optional<int> status = run.wait_exit();
    EXPECT_TRUE(holds_items_up_to(stored_items(home), item)) << run.err();
    if (ending.signal == SIGKILL) {
      EXPECT_EQ(status, 128 + SIGKILL);
      continue;
    }
    EXPECT_EQ(status, 0) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
    EXPECT_NE(
        run.err().find(fmt::format("INFO  qor_toolkit_gtk: {} received; quitting", ending.name)),
        std::string::npos)
        << run.err();
  }
}

// A store of `count` items, the way the program writes them.
void store_many_items(const qor_testing::TempDir& home, std::size_t count) {
  std::string list = "[";
  for (std::size_t id = 1; id <= count; ++id) {
    if (id > 1) list += ',';
    list += fmt::format(R"({{"id":{},"name":"item {}","done":false,"kind":"Note","tint":"Blue"}})",
                        id, id);
  }
  list += ']';
  std::filesystem::create_directories(home.path() / "prefs");
  std::ofstream(home.path() / "prefs" / "dev.qor.loom.Starter.store", std::ios::trunc)
      << "app.items=" << list << "\n";
}

// An item added the moment the program comes up, while the start's own work on the list (its
// digest, the encoding of the list as loaded, the file the first save writes) may still be under
// way, is saved as any later change is, with no other change after it: a kill at the first
// moment the store holds it keeps it, and the next start knows it (the item that start adds takes
// the next id, not the lost one's again). The store is over 1 MiB, so that work is done at every
// start. How soon the save is done is not asserted (on a busy disk an fsync may take any time);
// each round's time from the add to the store is recorded with the test's results.
TEST(LoomE2e, AnItemAddedAsTheProgramComesUpIsKeptByAKillOnceSaved) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  constexpr std::size_t kItems = 20'000;
  constexpr std::size_t kKills = 4;
  store_many_items(home, kItems);
  ASSERT_GT(stored_items(home).size(), std::size_t{1} << 20);
  const auto created = [](std::size_t id) {
    return fmt::format("INFO  qorapp::model: Created item {}", id);
  };
  for (std::size_t round = 0; round < kKills; ++round) {
    const std::size_t id = kItems + round + 1;
    SCOPED_TRACE(id);
    LoomRun run(home, fmt::format("added-at-start-{}", round));
    ASSERT_TRUE(run.comes_up());
    const auto added = std::chrono::steady_clock::now();
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    // A whole save stands at the store's path once it holds the item (written to a temporary
    // file, renamed over the store), and with it every item the start read.
    ASSERT_TRUE(items_come_to_hold(home, fmt::format(R"({{"id":{},"name":"")", id))) << run.err();
    run.send(SIGKILL);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - added);
    RecordProperty(fmt::format("add_to_store_ms_{}", round), static_cast<int>(took.count()));
    EXPECT_EQ(run.wait_exit(), 128 + SIGKILL);
    EXPECT_NE(run.err().find(created(id)), std::string::npos) << run.err();
    // Every item read at the start and each one added since, once.
    const std::string saved = stored_items(home);
    std::size_t records = 0;
    for (std::size_t at = saved.find(R"({"id":)"); at != std::string::npos;
         at = saved.find(R"({"id":)", at + 1)) {
      ++records;
    }
    EXPECT_EQ(records, id);
  }
  LoomRun run(home, "after-the-kills");
  ASSERT_TRUE(run.comes_up());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
  EXPECT_NE(run.err().find(created(kItems + kKills + 1)), std::string::npos) << run.err();
  EXPECT_EQ(run.err().find("could not read `app.items`"), std::string::npos) << run.err();
  EXPECT_EQ(run.quit(), 0) << run.err();
}

// A session that ends sends more than one quit signal: the second one, coming while the first
// one's exit still writes the last change of a large store, neither kills the program nor loses
// the change.
TEST(LoomE2e, ASecondQuitSignalDuringTheExitLosesNothing) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  constexpr std::size_t kItems = 100'000;
  store_many_items(home, kItems);
  std::size_t added = kItems;
  for (const std::chrono::milliseconds delay : {5ms, 50ms, 200ms}) {
    SCOPED_TRACE(delay.count());
    ++added;
    LoomRun run(home, fmt::format("twice-{}", delay.count()));
    ASSERT_TRUE(run.comes_up());
    const std::size_t before = stored_items(home).size();
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    // On a busy machine the add may wait for the store's items to be read: the change whose
    // write the exit makes is there once the item is created.
    ASSERT_TRUE(comes_true([&] {
      return run.err().find(fmt::format("INFO  qorapp::model: Created item {}", added)) !=
             std::string::npos;
    }, 30s)) << run.err();
    run.send(SIGTERM);
    std::this_thread::sleep_for(delay);
    run.send(SIGHUP);
    EXPECT_EQ(run.wait_exit(), 0) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
    EXPECT_GT(stored_items(home).size(), before) << run.err();
  }
}

// Whether the window comes to present an alert titled `title` within a few seconds, or `bound`
// (a failed save is told from the writer thread, at the main loop's next idle moment).
bool comes_to_present(LoomRun& run, std::string_view title, std::chrono::seconds bound = 10s) {
  const std::string step = fmt::format(R"({{"op":"assert_presented","title":"{}"}})", title);
  return comes_true([&] { return static_cast<bool>(succeeded(run.step(step))); }, bound);
}

// A save that fails is told in the window with its reason, written again later, and, when the
// last one failed, makes the exit a failed one: its line says so and the status is not 0.
TEST(LoomE2e, AFailedSaveIsToldRetriedAndReportedAtExit) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  const std::filesystem::path store = home.path() / "prefs" / "dev.qor.loom.Starter.store";
  std::filesystem::create_directories(store);  // a directory where the store should be
  const std::regex failed_exit(
      R"(^ERROR qor_core::lifecycle: Exit with a failure for Qor Loom v0\.5\.0 \(release\) after [0-9:]+: the last save failed: could not read the preference store .*dev\.qor\.loom\.Starter\.store: Is a directory; the change of `app\.items` is refused so that the keys it holds are kept\. Memory usage: .*$)");
  {
    LoomRun run(home, "failing");
    ASSERT_TRUE(run.comes_up());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(comes_to_present(run, "Changes are not being saved")) << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    // Told once for a run of failures: the next one is only logged.
    EXPECT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(succeeded(run.step(R"({"op":"assert_not_presented"})")));
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 1) << run.err();
    std::size_t failed_lines = 0;
    for (const std::string& line : qor::lines(run.err())) {
      failed_lines += std::regex_match(line, failed_exit) ? 1 : 0;
    }
    EXPECT_EQ(failed_lines, 1u) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 0u) << run.err();
  }
  {
    LoomRun run(home, "recovering");
    ASSERT_TRUE(run.comes_up());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(comes_to_present(run, "Changes are not being saved")) << run.err();
    // Once the store can be written again, the failed save is written without a new change.
    std::filesystem::remove(store);
    EXPECT_TRUE(items_come_to_hold(home, R"({"id":2,"name":"")")) << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
  }
}

// Two windows (two processes, which without a session bus do not find each other) on one store:
// each one's saves merge what the other saved, so neither loses the other's items, although both
// gave their new item the same id.
TEST(LoomE2e, TwoWindowsOnOneStoreKeepEachOthersItems) {
  LoomWorld world(Bus::None);
  const qor_testing::TempDir& home = world.home;
  {
    LoomRun first(home, "first");
    LoomRun second(home, "second");
    for (LoomRun* run : {&first, &second}) {
      ASSERT_TRUE(run->comes_up());
    }
    ASSERT_NO_FATAL_FAILURE(add_named_item(first, "Alpha"));
    EXPECT_TRUE(items_come_to_hold(home, R"("name":"Alpha")")) << stored_items(home);
    ASSERT_NO_FATAL_FAILURE(add_named_item(second, "Beta"));
    EXPECT_TRUE(items_come_to_hold(home, R"("name":"Beta")")) << stored_items(home);
    EXPECT_NE(stored_items(home).find(R"("name":"Alpha")"), std::string::npos)
        << stored_items(home);
    // An edit in the first window keeps the item the second one added, and the reverse.
    EXPECT_TRUE(succeeded(first.step(R"({"op":"toggle","id":"field_done"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"("name":"Alpha","done":true)")) << stored_items(home);
    EXPECT_TRUE(succeeded(second.step(R"({"op":"input","id":"field_name","text":"Beta 2"})")));
    EXPECT_TRUE(succeeded(second.step(R"({"op":"submit","id":"field_name"})")));
    EXPECT_TRUE(items_come_to_hold(home, R"("name":"Beta 2")")) << stored_items(home);
    for (LoomRun* run : {&first, &second}) {
      run->send(SIGTERM);
      EXPECT_EQ(run->wait_exit(), 0) << run->err();
    }
  }
  const std::string saved = stored_items(home);
  EXPECT_NE(saved.find(R"("name":"Alpha","done":true)"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("name":"Beta 2","done":false)"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(R"("name":"Beta")"), std::string::npos) << saved;
  // Three items: the one of the first start, and one of each window, under ids of their own.
  const std::regex ids(R"re("id":([0-9]+))re");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(saved.begin(), saved.end(), ids);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1]);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "3"})) << saved;
}

// Replaces the stored items with `text` (which the store file holds as it is), keeping the
// other keys, as a damaged disk or a hand edit might.
void corrupt_items(const qor_testing::TempDir& home, std::string_view text) {
  std::string store;
  for (const std::string& line : qor::lines(stored_preferences(home))) {
    if (!line.empty() && !line.starts_with("app.items=")) store += line + "\n";
  }
  std::filesystem::create_directories(home.path() / "prefs");
  std::ofstream(home.path() / "prefs" / "dev.qor.loom.Starter.store", std::ios::trunc)
      << store << "app.items=" << text << "\n";
}

// An item list that cannot be read is kept aside under a key of its own and the window says so;
// a second one, after items were added and saved in between, does not replace the first.
TEST(LoomE2e, EveryUnreadableItemListIsKeptAndTold) {
  PrivateDisplay display;
  qor_testing::TempDir home;
  home.use_as_app_dirs();
  qor_testing::PrivateBus bus;
  const std::vector<std::string> unreadable = {R"([{"id":1,"name":"first")", R"({"second":[1,2]})"};
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string aside = "app.items.unreadable." + std::to_string(i + 1);
    corrupt_items(home, unreadable[i]);
    LoomRun run(home, "unreadable-" + std::to_string(i + 1));
    ASSERT_TRUE(run.connect());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"nav","timeout_secs":20})")))
        << run.err();
    EXPECT_TRUE(comes_to_present(run, "A saved list could not be read and was kept aside"))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    EXPECT_NE(
        run.err().find("WARN  qor::prefs: kept the unreadable `app.items` as `" + aside + "`"),
        std::string::npos)
        << run.err();
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(items_come_to_hold(home, R"([{"id":1,)")) << run.err();
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << run.err();
  }
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    EXPECT_TRUE(
        stores_line(home, "app.items.unreadable." + std::to_string(i + 1) + "=" + unreadable[i]))
        << stored_preferences(home);
  }
}

// A store that is not text at all holds no item; the first save moves its bytes to a file
// beside it (no byte lost) and the window says where, as it does for an unreadable list.
TEST(LoomE2e, AStoreThatIsNotTextIsKeptAsideAndTold) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  const std::filesystem::path store = home.path() / "prefs" / "dev.qor.loom.Starter.store";
  std::filesystem::create_directories(store.parent_path());
  const std::string binary("\xff\xfe\x00\x01garbage\x80\n\xc3\x28", 15);
  std::ofstream(store, std::ios::binary | std::ios::trunc) << binary;
  {
    LoomRun run(home, "not-text");
    ASSERT_TRUE(run.comes_up());
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(comes_to_present(run, "Saved data that was not text was kept aside")) << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    EXPECT_TRUE(items_come_to_hold(home, R"([{"id":1,)")) << run.err();
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << run.err();
  }
  std::filesystem::path aside = store;
  aside += ".corrupt";
  std::ifstream kept(aside, std::ios::binary);
  const std::string kept_bytes((std::istreambuf_iterator<char>(kept)),
                               std::istreambuf_iterator<char>());
  EXPECT_NE(kept_bytes.find("garbage"), std::string::npos) << "the bytes are kept beside the store";
}

// Qor Loom ships as one file: a copy of the executable alone in an empty folder draws its
// pictures (the Welcome mark) and finds its application icon, from the images compiled into it.
TEST(LoomE2e, ALoneCopyOfTheExecutableDrawsItsPictures) {
  LoomWorld world;
  const qor_testing::TempDir& home = world.home;
  const std::filesystem::path folder = home.path() / "lone";
  std::filesystem::create_directories(folder);
  const std::filesystem::path program = folder / "qor-loom";
  std::filesystem::copy_file(QOR_LOOM_PROGRAM, program);
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);
  LoomRun run(home, "lone", kToken, program.string());
  ASSERT_TRUE(run.comes_up());
  ASSERT_TRUE(succeeded(run.step(R"({"op":"navigate","route":"welcome"})")));
  ASSERT_TRUE(succeeded(run.step(R"({"op":"wait_for","id":"welcome_mark","timeout_secs":10})")));
  const std::string shot = run.step(R"({"op":"screenshot","name":"lone"})");
  const qor_core::GRef<GdkPixbuf> pixbuf = screenshot_pixbuf(shot);
  ASSERT_NE(pixbuf.get(), nullptr) << shot.substr(0, 300);
  std::map<std::string, double> frame = native_frame(run, "welcome_mark");
  ASSERT_EQ(frame.size(), 4U);
  const double scale = gdk_pixbuf_get_width(pixbuf.get()) / 960.0;
  const double above = std::max(gdk_pixbuf_get_height(pixbuf.get()) / scale - 640.0, 0.0);
  // The colours inside the mark's frame: an empty picture shows only the page's background.
  std::set<std::string> colours;
  for (double fy = 0.1; fy < 0.95; fy += 0.05) {
    for (double fx = 0.1; fx < 0.95; fx += 0.05) {
      const int px = static_cast<int>((frame["x"] + frame["width"] * fx) * scale);
      const int py = static_cast<int>((frame["y"] + frame["height"] * fy + above) * scale);
      colours.insert(pixel_color(pixbuf.get(), px, py));
    }
  }
  EXPECT_GT(colours.size(), 3U) << "the Welcome mark is not drawn";
  EXPECT_EQ(run.err().find("no application icon"), std::string::npos) << run.err();
  EXPECT_EQ(run.quit(), 0) << run.err();
}

// A token that is set but empty, or shows nothing (a zero width space), starts no automation,
// and says so on standard error: the line is logged before the window is built, which must not be
// before the log reaches standard error.
TEST(LoomE2e, AnEmptyTokenIsToldOnStandardError) {
  for (const std::string_view token : {"", "\u200B"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(token)));
    LoomWorld world;
    LoomRun run(world.home, "empty-token", token);
    const std::string line =
        "ERROR qor_script: qor-script: QORSCRIPT_TOKEN is empty — automation is not started";
    EXPECT_TRUE(comes_true([&] { return run.err().find(line) != std::string::npos; }))
        << run.err();
    EXPECT_FALSE(run.connect(500ms));
  }
}

// How long a wait on work over a list of tens of MiB may take on a loaded machine.
constexpr std::chrono::seconds kLongListBound = 60s;

// An unreadable item list the store cannot hold a copy of (too large to be held twice within its
// size limit, or a line with a byte that is not UTF-8) is kept in a file of its own beside the
// store, byte for byte, told as kept, and still there after the next save replaced the list.
TEST(LoomE2e, AListTheStoreCannotKeepIsKeptInAFileOfItsOwn) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  std::string big = "[";
  big.reserve((std::size_t{33} << 20) + 128);
  for (std::size_t id = 1; big.size() < (std::size_t{33} << 20); ++id) {
    fmt::format_to(std::back_inserter(big),
                   R"({{"id":{},"name":"item {}","done":false,"kind":"Note","tint":"Blue"}},)", id,
                   id);
  }
  big.resize(big.size() - 30);  // cut short, as a disk that filled up might leave it
  const std::vector<Case> cases = {
      {"too large to copy", std::move(big)},
      {"a bad byte", "[{\"id\":1,\"name\":\"caf\xff\",\"done\":false,\"kind\":\"Note\",\"tint\":\"Blue\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoomWorld world;
    corrupt_items(world.home, c.text);
    const std::filesystem::path kept =
        world.home.path() / "prefs" / "dev.qor.loom.Starter.store.app.items.unreadable.1";
    LoomRun run(world.home, "kept-beside");
    ASSERT_TRUE(run.comes_up());
    // Reading, decoding and keeping 33 MiB take seconds of a busy machine, off the main thread:
    // the window answers all along.
    EXPECT_TRUE(
        comes_to_present(run, "A saved list could not be read and was kept aside", kLongListBound))
        << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    EXPECT_NE(run.err().find("WARN  qor::prefs: kept the unreadable `app.items` in " +
                             kept.native()),
              std::string::npos)
        << run.err();
    EXPECT_TRUE(read_file(kept) == c.text) << run.err();
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(items_come_to_hold(world.home, R"([{"id":1,"name":"")", kLongListBound))
        << run.err();
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(), 0) << run.err();
    EXPECT_EQ(summary_lines(run.err()), 1u) << run.err();
    EXPECT_TRUE(read_file(kept) == c.text);
  }
}

// A store that is a FIFO (standing in for a home on a network that stopped answering), there at
// the start or put there while the program runs, holds nothing up: the window comes up and
// answers, the program says the store is not a regular file, refuses to replace it and tells the
// save that failed, and a quit signal ends it, its exit a failed one that says why.
TEST(LoomE2e, AStoreThatIsAFifoHoldsNothingUp) {
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "at the start" : "while it runs");
    LoomWorld world;
    const std::filesystem::path store =
        world.home.path() / "prefs" / "dev.qor.loom.Starter.store";
    std::filesystem::create_directories(store.parent_path());
    if (at_start) {
      ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    } else {
      // What a start would save is there already: no write is under way when the FIFO comes.
      std::ofstream(store) << "app.items=[]\nqor.nav.app.section=welcome\n";
    }
    LoomRun run(world.home, at_start ? "fifo-start" : "fifo-later");
    ASSERT_TRUE(run.comes_up());
    if (!at_start) {
      std::filesystem::remove(store);
      ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    }
    ASSERT_TRUE(succeeded(run.step(R"({"op":"menu","key":"cmd_add"})"))) << run.err();
    EXPECT_TRUE(comes_to_present(run, "Changes are not being saved")) << run.err();
    EXPECT_TRUE(succeeded(run.step(R"({"op":"respond","button":0})")));
    run.send(SIGTERM);
    EXPECT_EQ(run.wait_exit(60s), 1) << run.err();
    const std::string err = run.err();
    EXPECT_NE(err.find("WARN  qor_part_preferences::prefs_file: the preference store " +
                       store.native() +
                       " is a FIFO, not a regular file; it is not read, and never rewritten"),
              std::string::npos)
        << err;
    const std::regex failed_exit(
        R"(^ERROR qor_core::lifecycle: Exit with a failure for Qor Loom v0\.5\.0 \(release\) after [0-9:]+: the last save failed: the preference store .*dev\.qor\.loom\.Starter\.store is a FIFO, not a regular file; the change of `app\.items` is refused\. Memory usage: .*$)");
    std::size_t failed_lines = 0;
    for (const std::string& line : qor::lines(err)) {
      failed_lines += std::regex_match(line, failed_exit) ? 1 : 0;
    }
    EXPECT_EQ(failed_lines, 1u) << err;
    struct stat info;
    ASSERT_EQ(::lstat(store.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is left as it was";
  }
}

}  // namespace
