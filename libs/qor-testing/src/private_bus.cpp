// A private session bus per test process.
#include "qor_testing/private_bus.hpp"

#include "child_process_impl.hpp"

namespace qor_testing {

namespace {
// A descriptor number above the usual 0-2 and out of the way of anything the daemon opens early.
constexpr int kAddressFd = 3;
}  // namespace

PrivateBus::PrivateBus() {
  detail::ReadyChild daemon = detail::spawn_and_wait_for_line(
      {"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, kAddressFd,
      std::chrono::seconds(10));
  pid_ = daemon.pid;
  address_ = std::move(daemon.line);
  env_.set("DBUS_SESSION_BUS_ADDRESS", address_);
}

PrivateBus::~PrivateBus() { detail::end_child(pid_); }

}  // namespace qor_testing
