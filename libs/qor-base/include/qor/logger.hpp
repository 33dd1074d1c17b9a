#pragma once

// The program's logger: one plain line per record on standard error, the level name coloured
// when the terminal allows it.

#include <string>
#include <string_view>

#include "qor/log.hpp"

namespace qor {

// Reads QOR_LOG, sets the process-wide maximum level and installs the standard-error logger.
// QOR_LOG is matched whole, ignoring ASCII case and without trimming, against "off", "error",
// "warn", "info", "debug" and "trace"; unset, invalid or anything else means INFO. When another
// sink is already installed, that one stays.
void init_logging();

// The plain line of a record, without the newline: the level name padded to 5 columns, a blank,
// the target, ": " and the message.
std::string format_log_line(Level level, std::string_view target, std::string_view message);

// Whether lines written to `fd` get colour, decided from NO_COLOR, CLICOLOR_FORCE, CLICOLOR,
// whether `fd` is a terminal, TERM and CI, in that order. Read afresh on every call.
bool colour_allowed(int fd) noexcept;

// Writes each admitted record as one line to a file descriptor (standard error in the program;
// tests hand it another one). Each line is a single write under a process-wide lock, so lines
// from different threads never interleave. Write errors are ignored.
class Logger final : public LogSink {
 public:
  explicit Logger(int fd) noexcept : fd_(fd) {}

  bool enabled(Level level) const noexcept { return log_enabled(level); }
  void write(Level level, std::string_view target, std::string_view message) noexcept override;

 private:
  int fd_;
};

}  // namespace qor
