/*
 * Ignores SIGPIPE process-wide, so writing to a closed pipe fails with EPIPE instead.
 */
#include "qor/process.hpp"

#include <csignal>

namespace qor {

void ignore_sigpipe() noexcept {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace qor
