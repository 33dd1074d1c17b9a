#pragma once
// Test fixture for code that uses the element tree without a display: a manual main loop with
// its posters, a captured log, and an installed tree on a recording backend. TearDown drops the
// tree, checks that no widget leaked and resets the thread's state, so a test binary also passes
// when run directly.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/tree_access.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/recording_backend.hpp"

namespace qor_testing {

class HeadlessApp : public ::testing::Test {
 protected:
  static constexpr double kWindowWidth = 800;
  static constexpr double kWindowHeight = 600;

  void SetUp() override;
  void TearDown() override;

  // The backend's call log since the start (or the last clear_calls).
  const std::vector<std::string>& calls() const { return *calls_; }
  void clear_calls() { calls_->clear(); }
  RecordingBackend::Script& script() { return *script_; }
  // The callbacks of the native lists and tree views the tree has bound.
  RecordingBackend::ViewBindings& views() { return *views_; }

  ManualLoop loop;
  std::optional<CaptureLog> log;

 private:
  std::shared_ptr<std::vector<std::string>> calls_;
  std::shared_ptr<RecordingBackend::Script> script_;
  std::shared_ptr<RecordingBackend::ViewBindings> views_;
};

}  // namespace qor_testing
