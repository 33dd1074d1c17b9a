// The first-window program started as a process with automation on, driven over its socket.

#include <arpa/inet.h>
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

#include "qor/text.hpp"
#include "qor/unique_fd.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qor_testing::ScriptClient;

constexpr std::string_view kToken = "e2e-token";
// What the bridge answers before the step executor exists in the build.
constexpr std::string_view kNoExecutor =
    R"({"ok":false,"error":"not supported yet","retryable":false,"screenshot_unsupported":false})";

std::uint16_t free_port() {
  const qor::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program with QORSCRIPT_PORT and QORSCRIPT_TOKEN set, quitting by itself after
// `quit_ms`; standard output and error go to files.
class AutomatedProgram {
 public:
  explicit AutomatedProgram(int quit_ms) : port_(free_port()) {
    temp_.use_as_app_dirs();
    env_.set("QORSCRIPT_PORT", "+" + std::to_string(port_))
        .set("QORSCRIPT_TOKEN", kToken)
        .set("QOR_TEST_QUIT_MS", std::to_string(quit_ms));
    for (const char* name : {"QOR_LOG", "QOR_WINDOW", "QOR_SCRIPT", "QOR_RECORD", "QOR_LOG_ACTIONS",
                             "QOR_APP_ID", "QOR_TEST_MAXIMIZE"}) {
      env_.unset(name);
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_path().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_path().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string program = QOR_FIRST_WINDOW_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &files, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~AutomatedProgram() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0 && port_ != 0; }

  // A connection once the server listens (it binds a moment after the start).
  std::unique_ptr<ScriptClient> connect(std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      try {
        return std::make_unique<ScriptClient>(port_);
      } catch (const std::runtime_error&) {
        std::this_thread::sleep_for(50ms);
      }
    }
    return nullptr;
  }

  // The exit status once the program has ended by itself, or none after `timeout`.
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

  std::vector<std::string> err_lines() const { return qor::lines(read_file(err_path())); }
  std::string err() const { return read_file(err_path()); }

 private:
  std::filesystem::path out_path() const { return temp_.path() / "out.txt"; }
  std::filesystem::path err_path() const { return temp_.path() / "err.txt"; }

  qor_testing::PrivateBus bus_;
  qor_testing::TempDir temp_;
  qor_testing::ScopedEnv env_;
  std::uint16_t port_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

void expect_clean_exit(AutomatedProgram& program) {
  EXPECT_EQ(program.wait_exit(), 0) << program.err();
  const auto err = program.err_lines();
  ASSERT_FALSE(err.empty());
  const std::regex exit_line(
      R"(^INFO  qor_core::lifecycle: Clean exit for .+ v0\.5\.0 \(release\) after [0-9]{2}:[0-9]{2}:[0-9]{2}\. Memory usage: [0-9]+\.[0-9]{2} MB$)");
  EXPECT_TRUE(std::regex_match(err.back(), exit_line)) << program.err();
  EXPECT_EQ(program.err().find("ERROR"), std::string::npos) << program.err();
}

TEST(AutomationE2e, RefusesAWrongTokenKeepsTheConnectionAndTheProgramEndsCleanly) {
  AutomatedProgram program(4000);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->request("not-the-token", R"({"op":"wait_idle"})"),
            R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})");
  ASSERT_TRUE(client->send("\n"));
  const auto reply = client->read_line();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with(R"({"ok":false,"error":"bad request: )")) << *reply;
  EXPECT_EQ(client->request("not-the-token", R"({"op":"memory_watch","interval_ms":99})"),
            R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})");
  client->close();
  expect_clean_exit(program);
}

TEST(AutomationE2e, ReadsMemoryAndWaitsForAShownElement) {
  AutomatedProgram program(6000);
  ASSERT_TRUE(program.started());
  const auto client = program.connect();
  ASSERT_NE(client, nullptr);
  const auto memory = client->request(kToken, R"({"op":"memory_usage"})", 40s);
  ASSERT_TRUE(memory);
  if (*memory == kNoExecutor) {
    client->close();
    expect_clean_exit(program);
    GTEST_SKIP() << "the step executor is not in this build";
  }
  EXPECT_TRUE(std::regex_search(
      *memory,
      std::regex(
          R"(^\{"ok":true,.*"Memory usage: [0-9]+\.[0-9]{2} MB \([0-9]+ bytes\) \[resident_set\])")))
      << *memory;
  const auto found =
      client->request(kToken, R"({"op":"wait_for","id":"first_column","timeout_secs":20})", 40s);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->find(R"("ok":true)") != std::string::npos) << *found;
  EXPECT_TRUE(found->ends_with(R"("fast_animations":false})")) << *found;
  const auto absent =
      client->request(kToken, R"({"op":"wait_for","id":"no_such_id","timeout_secs":0.3})", 40s);
  ASSERT_TRUE(absent);
  EXPECT_TRUE(
      absent->starts_with(R"({"ok":false,"error":"no element \"no_such_id\"","retryable":true,)"))
      << *absent;
  client->close();
  expect_clean_exit(program);
}

}  // namespace
