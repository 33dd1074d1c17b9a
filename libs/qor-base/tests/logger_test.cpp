/*
 * Covers the logger that writes lines to a file descriptor, the rules that decide on colour, and
 * the start-up step that takes the level from the environment. A test clears the variables that
 * matter, points a logger at a temporary file or a pseudo-terminal, and compares exact bytes or
 * the decision itself. The sink and the maximum level belong to the whole process, so tests that
 * depend on them set them first.
 */
#include "qor/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor::logger_test {
namespace {

using qor_testing::ScopedEnv;

// Every variable the colour rules read, cleared so that the run's own terminal settings do not
// leak into a case.
void clear_colour_env(ScopedEnv& env) {
  for (const char* name : {"NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI"}) env.unset(name);
}

// A regular file to point the logger at, read back whole.
class LogFile {
 public:
  // `path_` is built from `dir_`, so the directory has to stay declared before it.
  LogFile() : path_(dir_.path() / "log") {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  // The destructor body runs before the members go, so the file is closed while its directory
  // object still exists.
  ~LogFile() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string contents() const {
    std::string text;
    // Opens the file a second time by its path, so reading does not move the offset the logger
    // writes at. If it cannot be opened the result is empty, like that of an empty file.
    if (FILE* file = std::fopen(path_.c_str(), "rb")) {
      char buffer[512];
      std::size_t got = 0;
      while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
      std::fclose(file);
    }
    return text;
  }

 private:
  qor_testing::TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
};

// Puts a logger writing to `fd` in place for the scope, at the given level.
class SinkTo {
 public:
  // Members are initialised in the order they are declared, so `logger_` must stay first: its
  // address is handed out while `previous_` is being set.
  SinkTo(int fd, Level level) : logger_(fd), previous_(swap_log_sink_for_tests(&logger_)) {
    set_max_level(level);
  }
  // The former sink goes back before `logger_` is destroyed. The maximum level is not restored, so
  // a later test cannot count on its value.
  ~SinkTo() { swap_log_sink_for_tests(previous_); }

 private:
  Logger logger_;
  LogSink* previous_;
};

// Four-letter names get one blank of padding and then the separating blank, so the targets line
// up. An empty message still leaves the colon and its blank.
TEST(LoggerLine, PadsTheLevelNameToFiveColumns) {
  EXPECT_EQ(format_log_line(Level::Warn, "qor_core::nav", "x"), "WARN  qor_core::nav: x");
  EXPECT_EQ(format_log_line(Level::Error, "qor_core::nav", "x"), "ERROR qor_core::nav: x");
  EXPECT_EQ(format_log_line(Level::Info, "qor_core::nav", "x"), "INFO  qor_core::nav: x");
  EXPECT_EQ(format_log_line(Level::Debug, "t", "a: b"), "DEBUG t: a: b");
  EXPECT_EQ(format_log_line(Level::Trace, "t", ""), "TRACE t: ");
}

TEST(Logger, WritesPlainLinesToAFile) {
  ScopedEnv env;
  clear_colour_env(env);
  LogFile file;
  // Declared after the file, so the logger is taken out of use before the descriptor is closed.
  SinkTo sink(file.fd(), Level::Trace);
  log(Level::Warn, "qor_core::nav", "route {} not found", "a/b");
  log(Level::Error, "qor_core::nav", "x");
  log(Level::Info, "qor_core::lifecycle", "ünïcode ✓");
  EXPECT_EQ(file.contents(),
            "WARN  qor_core::nav: route a/b not found\n"
            "ERROR qor_core::nav: x\n"
            "INFO  qor_core::lifecycle: ünïcode ✓\n");
}

// The padding blank of `WARN ` lies inside the coloured part, and the reset comes before the
// separating blank, so the target and message stay plain.
TEST(Logger, ColoursOnlyTheLevelFieldWhenForced) {
  ScopedEnv env;
  clear_colour_env(env);
  env.set("CLICOLOR_FORCE", "1");
  LogFile file;
  SinkTo sink(file.fd(), Level::Trace);
  for (Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
    log(level, "t", "m");
  }
  EXPECT_EQ(file.contents(),
            "\x1b[31mERROR\x1b[0m t: m\n"
            "\x1b[33mWARN \x1b[0m t: m\n"
            "\x1b[32mINFO \x1b[0m t: m\n"
            "\x1b[34mDEBUG\x1b[0m t: m\n"
            "\x1b[36mTRACE\x1b[0m t: m\n");
}

TEST(Logger, DecidesColourOnEveryWrite) {
  ScopedEnv env;
  clear_colour_env(env);
  LogFile file;
  SinkTo sink(file.fd(), Level::Trace);
  log(Level::Warn, "t", "plain");
  env.set("CLICOLOR_FORCE", "1");
  log(Level::Warn, "t", "coloured");
  // CLICOLOR_FORCE is still set at this point, so the plain third line also shows that NO_COLOR
  // outranks it.
  env.set("NO_COLOR", "1");
  log(Level::Warn, "t", "plain again");
  EXPECT_EQ(file.contents(),
            "WARN  t: plain\n"
            "\x1b[33mWARN \x1b[0m t: coloured\n"
            "WARN  t: plain again\n");
}

TEST(Logger, DropsRecordsAboveTheMaximumLevel) {
  ScopedEnv env;
  clear_colour_env(env);
  LogFile file;
  Logger logger(file.fd());
  set_max_level(Level::Warn);
  // Called on the logger directly, without the logging functions in front, so the level check must
  // be made in the logger itself.
  logger.write(Level::Info, "t", "dropped");
  logger.write(Level::Warn, "t", "kept");
  EXPECT_EQ(file.contents(), "WARN  t: kept\n");
}

// A pseudo-terminal, so the rules after "standard error is not a terminal" can be reached.
class Terminal {
 public:
  // The other end can be opened only after it has been granted and unlocked. If a step fails
  // `side_` stays -1, which the test checks before going on. O_NOCTTY keeps the terminal from
  // becoming the controlling one of the test process.
  Terminal() {
    main_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (main_ >= 0 && ::grantpt(main_) == 0 && ::unlockpt(main_) == 0) {
      side_ = ::open(::ptsname(main_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
  }
  ~Terminal() {
    if (side_ >= 0) ::close(side_);
    // The main end stays open as long as the object lives, since closing it would hang up the end
    // under test.
    if (main_ >= 0) ::close(main_);
  }
  int fd() const { return side_; }

 private:
  int main_ = -1;
  int side_ = -1;
};

// Null means the variable is unset and "" that it is set but empty. The rules tell the two apart:
// an empty CI still allows colour on a dumb terminal, while an unset one does not.
struct ColourCase {
  const char* no_color;
  const char* clicolor_force;
  const char* clicolor;
  const char* term;
  const char* ci;
  bool terminal;
  bool colour;
};

TEST(LoggerColour, FollowsTheFirstRuleThatApplies) {
  const ColourCase cases[] = {
      // NO_COLOR wins over everything, but only when not empty.
      {"1", "1", nullptr, "xterm", nullptr, true, false},
      {"", "1", nullptr, nullptr, nullptr, false, true},
      // CLICOLOR_FORCE colours even a file, unless empty.
      {nullptr, "1", "0", nullptr, nullptr, false, true},
      {nullptr, "", nullptr, nullptr, nullptr, false, false},
      // CLICOLOR=0 turns a colour terminal off.
      {nullptr, nullptr, "0", "xterm", nullptr, true, false},
      // A file never gets colour without CLICOLOR_FORCE.
      {nullptr, nullptr, "1", "xterm", "1", false, false},
      // On a terminal: TERM other than dumb, then CLICOLOR, then CI.
      {nullptr, nullptr, nullptr, "xterm", nullptr, true, true},
      {nullptr, nullptr, nullptr, "dumb", nullptr, true, false},
      {nullptr, nullptr, "", "dumb", nullptr, true, true},
      {nullptr, nullptr, nullptr, "dumb", "", true, true},
      {nullptr, nullptr, nullptr, nullptr, nullptr, true, false},
  };
  Terminal terminal;
  ASSERT_GE(terminal.fd(), 0);
  LogFile file;
  int row = 0;
  for (const ColourCase& c : cases) {
    // A new environment for each row, cleared first, so that nothing set for one row reaches the
    // next.
    ScopedEnv env;
    clear_colour_env(env);
    const std::pair<const char*, const char*> values[] = {{"NO_COLOR", c.no_color},
                                                          {"CLICOLOR_FORCE", c.clicolor_force},
                                                          {"CLICOLOR", c.clicolor},
                                                          {"TERM", c.term},
                                                          {"CI", c.ci}};
    for (const auto& [name, value] : values) {
      // Null needs no action here, because the variable has just been cleared.
      if (value != nullptr) env.set(name, value);
    }
    EXPECT_EQ(colour_allowed(c.terminal ? terminal.fd() : file.fd()), c.colour) << "row " << row;
    ++row;
  }
}

TEST(InitLogging, ReadsTheLevelFromQorLog) {
  // Case does not matter, but the name must match in full: `debug` with a trailing blank falls
  // back to Info, as do unknown, empty and unset values. In the last entry the literal is split
  // because `d`, `e` and `b` are hex digits and would join the escape.
  const std::pair<std::optional<std::string>, Level> cases[] = {
      {std::nullopt, Level::Info},
      {"Debug", Level::Debug},
      {"DEBUG", Level::Debug},
      {"debug ", Level::Info},
      {"verbose", Level::Info},
      {"off", Level::Off},
      {"OFF", Level::Off},
      {"error", Level::Error},
      {"Warn", Level::Warn},
      {"info", Level::Info},
      {"trace", Level::Trace},
      {"", Level::Info},
      {"\xff"
       "debug",
       Level::Info},
  };
  for (const auto& [value, level] : cases) {
    ScopedEnv env("QOR_LOG", value);
    // Starting from Trace shows that an Info result was really set by the call and not left over
    // from the previous case.
    set_max_level(Level::Trace);
    init_logging();
    EXPECT_EQ(max_level(), level) << (value ? *value : "(unset)");
  }
}

TEST(InitLogging, OffWritesNothingNotEvenErrors) {
  ScopedEnv env("QOR_LOG", "off");
  init_logging();
  LogFile file;
  Logger logger(file.fd());
  LogSink* previous = swap_log_sink_for_tests(&logger);
  log(Level::Error, "qor_core", "not written");
  // Both ways in are tried, through the logging function and straight to the logger, and neither
  // may write at this level.
  logger.write(Level::Error, "qor_core", "not written either");
  swap_log_sink_for_tests(previous);
  EXPECT_EQ(file.contents(), "");
}

}  // namespace
}  // namespace qor::logger_test
