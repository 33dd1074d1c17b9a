#pragma once
// Ending the program on SIGTERM, SIGINT and SIGHUP through the application's own quit, so that
// what runs after the main loop (the save flush, the exit line) runs for a session that ends too.

#include <gio/gio.h>

#include <array>

namespace qor_toolkit_gtk {

class QuitSignals {
 public:
  // Watches the three signals on the main loop while this lives; each quits `application`.
  explicit QuitSignals(GApplication* application);
  // The default actions come back, so a signal after the main loop ends the process at once.
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  std::array<guint, 3> sources_{};
};

}  // namespace qor_toolkit_gtk
