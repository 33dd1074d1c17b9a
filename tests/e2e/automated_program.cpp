#include "automated_program.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "qor/text.hpp"
#include "qor/unique_fd.hpp"
#include "qor_testing/sanitizers.hpp"

extern char** environ;

namespace qor_e2e {
namespace {

using namespace std::chrono_literals;

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  // In large blocks into room made once: some tests read stores of tens of MiB.
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error) text.reserve(size);
  std::vector<char> block(std::size_t{1} << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    text.append(block.data(), static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

namespace {

// A port the kernel gives for loopback at the moment; 0 when it gives none.
std::uint16_t unused_port() {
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

}  // namespace

ReservedPort::ReservedPort() {
  // Each port a test uses has a lock file in a folder the tests share; a port whose lock another
  // test holds is passed over.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qor-e2e-ports";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::uint16_t port = unused_port();
    if (port == 0) return;
    const std::filesystem::path path = folder / (std::to_string(port) + ".lock");
    qor::UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // The holder before may have removed the file between its opening here and the lock: the
    // lock counts only on the file that still stands at the path.
    struct stat locked {};
    struct stat standing {};
    if (::fstat(lock.get(), &locked) != 0 || ::stat(path.c_str(), &standing) != 0 ||
        locked.st_ino != standing.st_ino || locked.st_dev != standing.st_dev) {
      continue;
    }
    number_ = port;
    lock_path_ = path;
    lock_ = std::move(lock);
    return;
  }
}

// The lock file goes before its lock is let go, so no file is left behind.
ReservedPort::~ReservedPort() {
  if (number_ != 0) ::unlink(lock_path_.c_str());
}

AutomatedProgram::AutomatedProgram(std::string path, int quit_ms, bool fast) {
  temp_.use_as_app_dirs();
  env_.set("QORSCRIPT_PORT", "+" + std::to_string(port_.number()))
      .set("QORSCRIPT_TOKEN", kToken)
      .set("QOR_TEST_QUIT_MS", std::to_string(quit_ms));
  for (const char* name : {"QOR_LOG", "QOR_WINDOW", "QOR_SCRIPT", "QOR_RECORD", "QOR_LOG_ACTIONS",
                           "QOR_APP_ID", "QOR_TEST_MAXIMIZE", "QOR_SCRIPT_MAIN_TIMEOUT_SECS"}) {
    env_.unset(name);
  }
  fast ? env_.set("QOR_TEST_FAST", "1") : env_.unset("QOR_TEST_FAST");
  // A sanitizer's program runs several times slower: its main thread may take that much longer
  // to answer, for instance while it reads a large store at start.
  if (qor_testing::kSlowdown > 1) {
    env_.set("QOR_SCRIPT_MAIN_TIMEOUT_SECS", std::to_string(30 * qor_testing::kSlowdown));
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
  char* argv[] = {path.data(), nullptr};
  if (::posix_spawn(&pid_, path.c_str(), &files, &attributes, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
}

AutomatedProgram::~AutomatedProgram() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool AutomatedProgram::running() { return !status_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

std::unique_ptr<qor_testing::ScriptClient> AutomatedProgram::connect(
    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      return std::make_unique<qor_testing::ScriptClient>(port_.number());
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  return nullptr;
}

std::optional<int> AutomatedProgram::wait_exit(std::chrono::milliseconds timeout) {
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

std::vector<std::string> AutomatedProgram::err_lines() const {
  return qor::lines(read_file(err_path()));
}
std::string AutomatedProgram::err() const { return read_file(err_path()); }

void expect_clean_exit(AutomatedProgram& program, std::string_view version) {
  EXPECT_EQ(program.wait_exit(), 0) << program.err();
  const auto err = program.err_lines();
  ASSERT_FALSE(err.empty());
  const std::regex exit_line(
      R"(^INFO  qor_core::lifecycle: Clean exit for .+ v)" +
      std::regex_replace(std::string(version), std::regex(R"(\.)"), R"(\.)") +
      R"( \(release\) after [0-9]{2}:[0-9]{2}:[0-9]{2}\. Memory usage: [0-9]+\.[0-9]{2} MB$)");
  EXPECT_TRUE(std::regex_match(err.back(), exit_line)) << program.err();
  EXPECT_EQ(program.err().find("ERROR"), std::string::npos) << program.err();
}

}  // namespace qor_e2e
