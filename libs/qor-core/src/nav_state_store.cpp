// The thread's navigation-state store.
#include "qor_core/nav_state_store.hpp"

#include <utility>

#include "qor/thread_slot.hpp"

namespace qor_core {
namespace {

struct NavStoreState {
  std::shared_ptr<NavStateStore> store;
};

thread_local constinit qor::ThreadSlot<NavStoreState> nav_store_slot{"nav state store"};

// A copy of the handle, so the store may be replaced while one of its calls runs.
std::shared_ptr<NavStateStore> installed_store() { return nav_store_slot.get().store; }

}  // namespace

void set_nav_state_store(std::shared_ptr<NavStateStore> store) {
  nav_store_slot.get().store = std::move(store);
}

bool has_nav_state_store() { return nav_store_slot.get().store != nullptr; }

std::optional<std::string> nav_state_load(std::string_view name) {
  std::shared_ptr<NavStateStore> store = installed_store();
  if (!store) return std::nullopt;
  return store->get(name);
}

void nav_state_save(std::string_view name, std::string_view text) {
  std::shared_ptr<NavStateStore> store = installed_store();
  if (store) store->set(name, text);
}

}  // namespace qor_core
