// The host the steps of a thread run against: the tree host unless a test installed another.
#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_script/automation_host.hpp"

namespace qor_script {
namespace {

struct InstalledHost {
  std::unique_ptr<AutomationHost> host;
};

thread_local constinit qor::ThreadSlot<InstalledHost> installed_host{"automation host"};

}  // namespace

AutomationHost& automation_host() {
  InstalledHost* installed = installed_host.peek();
  if (installed != nullptr && installed->host) return *installed->host;
  return tree_automation_host();
}

std::unique_ptr<AutomationHost> install_automation_host(std::unique_ptr<AutomationHost> host) {
  return std::exchange(installed_host.get().host, std::move(host));
}

}  // namespace qor_script
