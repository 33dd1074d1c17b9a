#pragma once

// Captures the log records of a test instead of writing them to standard error.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor/log.hpp"

namespace qor_testing {

// For its scope, replaces the process's log sink and sets the maximum level (Trace unless
// given); both are restored on destruction. Records may arrive from any thread.
class CaptureLog {
 public:
  struct Record {
    qor::Level level;
    std::string target;
    std::string message;
  };

  explicit CaptureLog(qor::Level level = qor::Level::Trace);
  ~CaptureLog();
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  // The captured records in arrival order, as the program writes them without colour:
  // "WARN  qor_core::nav: message".
  std::vector<std::string> lines() const;
  std::vector<Record> records() const;
  // Records at `level` with exactly `target`.
  std::size_t count(qor::Level level, std::string_view target) const;
  // Whether any line contains `text`.
  bool contains(std::string_view text) const;
  void clear();

 private:
  class Sink;
  std::unique_ptr<Sink> sink_;
  qor::LogSink* previous_sink_;
  qor::Level previous_level_;
};

}  // namespace qor_testing
