#pragma once
// SIGTERM, SIGINT and SIGHUP as the application's quit while it runs, and harmless after.

#include <gio/gio.h>

#include <memory>

namespace qor_toolkit_gtk {

// While it lives, SIGTERM, SIGINT and SIGHUP quit `application` as its quit action does (INFO
// "<name> received; quitting" under "qor_toolkit_gtk", for the first signal only; when the watch
// ends after more, INFO "<n> more quit signals received while quitting"), from the default main
// context, so what runs after the main loop (the save flush, the exit line) runs when a session
// ends too. The signals are caught by a handler of the process's own, installed at the first watch
// and kept: once the watch is gone a quit signal does nothing, so one that comes while the program
// tears down does not turn its exit into a kill, and one that comes between two runs in a process
// neither kills it nor quits the next run. A program it starts gets the default actions, as a
// caught signal's disposition does not pass through exec. One at a time; main thread.
class QuitSignals {
 public:
  explicit QuitSignals(GApplication* application);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  struct Seen;

 private:
  std::unique_ptr<Seen> seen_;
  guint source_ = 0;
};

}  // namespace qor_toolkit_gtk
