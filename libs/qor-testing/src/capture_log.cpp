// Log capture for tests.
#include "qor_testing/capture_log.hpp"

#include <algorithm>
#include <mutex>

#include "qor/logger.hpp"

namespace qor_testing {

// Records log messages in memory while a CaptureLog object lives, by putting its own sink and
// level in the logger's place and restoring the former ones at the end. Writes may come from
// several threads, so the sink guards its list with a mutex and hands out copies. The queries work
// on such a copy, each a snapshot that later writes do not change.
class CaptureLog::Sink final : public qor::LogSink {
 public:
  void write(qor::Level level, std::string_view target,
             std::string_view message) noexcept override {
    try {
      Record record{level, std::string(target), std::string(message)};
      const std::lock_guard<std::mutex> hold(lock_);
      records_.push_back(std::move(record));
    } catch (...) {
      // A record that cannot be stored is lost, as with the real logger.
    }
  }

  std::vector<Record> records() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return records_;
  }

  void clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    records_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<Record> records_;
};

// Captures may nest but must end in reverse order, since each one puts back the sink it found,
// which has to be still alive.
CaptureLog::CaptureLog(qor::Level level)
    : sink_(std::make_unique<Sink>()),
      previous_sink_(qor::swap_log_sink_for_tests(sink_.get())),
      previous_level_(qor::max_level()) {
  qor::set_max_level(level);
}

CaptureLog::~CaptureLog() {
  qor::set_max_level(previous_level_);
  // Waits for writes in progress, so the sink can go once this returns.
  qor::swap_log_sink_for_tests(previous_sink_);
}

std::vector<CaptureLog::Record> CaptureLog::records() const { return sink_->records(); }

std::vector<std::string> CaptureLog::lines() const {
  std::vector<std::string> lines;
  for (const Record& record : sink_->records()) {
    lines.push_back(qor::format_log_line(record.level, record.target, record.message));
  }
  return lines;
}

std::size_t CaptureLog::count(qor::Level level, std::string_view target) const {
  const std::vector<Record> records = sink_->records();
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(),
                    [&](const Record& r) { return r.level == level && r.target == target; }));
}

// Searches the formatted lines, not the bare messages, so `text` must match what format_log_line
// makes of the record. An empty `text` is found in any record, but gives false when there are
// none.
bool CaptureLog::contains(std::string_view text) const {
  const std::vector<std::string> all = lines();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

void CaptureLog::clear() { sink_->clear(); }

}  // namespace qor_testing
