#pragma once
// A log sink for qor_base's own tests (the library sits below the shared test fixtures): it
// collects records for its scope and then puts the previous sink and level back.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qor/log.hpp"

namespace qor_base_test {

struct Record {
  qor::Level level;
  std::string target;
  std::string message;
};

class RecordingSink : public qor::LogSink {
 public:
  explicit RecordingSink(qor::Level level = qor::Level::Trace)
      : previous_level_(qor::max_level()), previous_(qor::swap_log_sink_for_tests(this)) {
    qor::set_max_level(level);
  }
  ~RecordingSink() override {
    qor::swap_log_sink_for_tests(previous_);
    qor::set_max_level(previous_level_);
  }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  void write(qor::Level level, std::string_view target,
             std::string_view message) noexcept override {
    std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::string(message)});
  }

  std::vector<Record> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  qor::Level previous_level_;
  qor::LogSink* previous_;
};

}  // namespace qor_base_test
