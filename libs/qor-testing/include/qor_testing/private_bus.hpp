#pragma once

// A private D-Bus session bus for one test process.

#include <sys/types.h>

#include <string>

#include "qor_testing/scoped_env.hpp"

namespace qor_testing {

// Starts its own dbus-daemon, points DBUS_SESSION_BUS_ADDRESS at it, and on destruction ends
// exactly that process and restores the variable. A daemon that does not start or report its
// address within ten seconds throws std::runtime_error.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const noexcept { return address_; }
  pid_t pid() const noexcept { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
  ScopedEnv env_;
};

}  // namespace qor_testing
