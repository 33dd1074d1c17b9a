/*
 * Starts a real script server on a background thread for as long as a RunningServer object lives.
 * Each accepted connection gets its own fake host, which answers through that connection's writer,
 * while all hosts share one journal where a test can see which steps arrived. The constructor
 * opens the listener before the thread starts, so port() is valid at once.
 */
#pragma once
// A running server on 127.0.0.1 at a free port, answering through fake hosts.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "fake_session_host.hpp"
#include "server/server.hpp"

namespace qor_script::test_support {

inline ServerSettings test_settings(std::string token) {
  ServerSettings settings;
  settings.token = std::move(token);
  settings.first_bind_delay = std::chrono::milliseconds(0);
  return settings;
}

class RunningServer {
 public:
  explicit RunningServer(ServerSettings settings = test_settings("secret"))
      : settings_(std::move(settings)), listener_(ScriptListener::open(settings_)) {
    if (listener_ == nullptr) throw std::runtime_error("the test server could not bind");
    thread_ = std::thread([this] {
      listener_->serve(settings_, [journal = journal_](SharedConnectionWriter writer) {
        auto host = std::make_unique<FakeSessionHost>(
            journal, [writer](std::string_view line) { return writer->write_line(line); });
        host->real_pauses = true;
        return host;
      });
    });
  }
  // The order matters: stop() makes serve() return, and only then can join() finish. Destroying
  // the thread unjoined would end the process.
  ~RunningServer() {
    listener_->stop();
    thread_.join();
  }
  RunningServer(const RunningServer&) = delete;
  RunningServer& operator=(const RunningServer&) = delete;

  std::uint16_t port() const { return listener_->port(); }
  std::vector<std::string> journal() const { return journal_->entries(); }

 private:
  // Declared before listener_ because members are initialised in this order and opening the
  // listener reads the settings.
  ServerSettings settings_;
  std::shared_ptr<HostJournal> journal_ = std::make_shared<HostJournal>();
  std::unique_ptr<ScriptListener> listener_;
  std::thread thread_;
};

}  // namespace qor_script::test_support
