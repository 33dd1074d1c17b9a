#pragma once
// A program started as a process with automation on, for the end-to-end tests: its port and
// token, its standard output and error in files, its exit awaited or forced.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/unique_fd.hpp"
#include "qor_testing/private_bus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/script_client.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_e2e {

inline constexpr std::string_view kToken = "e2e-token";

// A loopback port nobody listens on, kept from the other tests of the run while this record
// lives. The kernel may hand a port it has just given out to the next asker, so two tests starting
// at once could each start a program on the same port, and one would drive the other's program.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  // 0 when none could be had.
  std::uint16_t number() const { return number_; }

 private:
  std::uint16_t number_ = 0;
  std::filesystem::path lock_path_;
  qor::UniqueFd lock_;  // an exclusive lock on the port's file, held while this record lives
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The program at `path` with QORSCRIPT_PORT and QORSCRIPT_TOKEN set, quitting by itself after
// `quit_ms` (QOR_TEST_QUIT_MS); QOR_TEST_FAST when `fast`.
class AutomatedProgram {
 public:
  AutomatedProgram(std::string path, int quit_ms, bool fast = false);
  ~AutomatedProgram();
  AutomatedProgram(const AutomatedProgram&) = delete;
  AutomatedProgram& operator=(const AutomatedProgram&) = delete;

  bool started() const { return pid_ > 0 && port_.number() != 0; }
  std::uint16_t port() const { return port_.number(); }
  pid_t pid() const { return pid_; }
  bool running();

  // A connection once the server listens (it binds a moment after the start).
  std::unique_ptr<qor_testing::ScriptClient> connect(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // The exit status once the program has ended by itself, or none after `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  std::vector<std::string> err_lines() const;
  std::string err() const;

 private:
  std::filesystem::path out_path() const { return temp_.path() / "out.txt"; }
  std::filesystem::path err_path() const { return temp_.path() / "err.txt"; }

  qor_testing::PrivateBus bus_;
  qor_testing::TempDir temp_;
  qor_testing::ScopedEnv env_;
  ReservedPort port_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Exit status 0, the clean-exit line (naming the program's `version`) last on standard error and
// no ERROR line.
void expect_clean_exit(AutomatedProgram& program, std::string_view version = "0.5.0");

}  // namespace qor_e2e
