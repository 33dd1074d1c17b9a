#pragma once

// The GTK environment of gui and e2e test programs.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "qor_testing/sanitizers.hpp"

namespace qor_testing {

// The global environment test_main installs for gui programs. SetUp uses DISPLAY when set,
// otherwise starts its own Xvfb (ended at TearDown); selects the X11 backend with the cairo
// renderer, no GL (GDK_DEBUG=gl-disable, which the programs a test starts inherit) and no
// accessibility bus; initialises GTK and libadwaita; and from then on fails the running test on
// every GLib or GTK critical it does not expect. Installs the GLib main and delayed posters, so
// posted tasks run as pump_until iterates the main context.
testing::Environment* make_gui_environment();

// Iterates the default main context until `done` answers true (true) or `timeout` passes
// (false); the default deadline grows with a sanitizer's slowdown. Main thread.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(5) * kSlowdown);

// Declares that a critical whose message contains `text` is expected in this scope: a matching
// critical does not fail the test, and the scope failing to see one does.
class ExpectCritical {
 public:
  explicit ExpectCritical(std::string text);
  ~ExpectCritical();
  ExpectCritical(const ExpectCritical&) = delete;
  ExpectCritical& operator=(const ExpectCritical&) = delete;

  int seen() const;

 private:
  std::string text_;
  ExpectCritical* outer_;
  int seen_ = 0;
  friend struct CriticalWatch;
};

// Keeps the text of every GLib or GTK warning logged while it lives, from any thread (still
// printed as before): a test reads what a gesture or a widget warned about.
class RecordWarnings {
 public:
  RecordWarnings();
  ~RecordWarnings();
  RecordWarnings(const RecordWarnings&) = delete;
  RecordWarnings& operator=(const RecordWarnings&) = delete;

  // "<domain>: <message>", in the order logged.
  std::vector<std::string> lines() const;

 private:
  std::vector<std::string> lines_;
  RecordWarnings* outer_;
  friend struct CriticalWatch;
};

// Leak checking is off on this thread while it lives, for tests that drive a library which leaks
// from its own main-loop callbacks: GTK's file chooser loads the cloud provider list, which leaks
// a path it builds, and LeakSanitizer's fast unwinder stops inside GLib, so a suppression by name
// cannot single that leak out. Does nothing without LeakSanitizer.
class LeaksUnchecked {
 public:
  LeaksUnchecked();
  ~LeaksUnchecked();
  LeaksUnchecked(const LeaksUnchecked&) = delete;
  LeaksUnchecked& operator=(const LeaksUnchecked&) = delete;
};

}  // namespace qor_testing
