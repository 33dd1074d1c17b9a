// The thread's navigation-state store.
#include "qor_core/nav_state_store.hpp"

#include <utility>

#include "qor_core/tree_state.hpp"

namespace qor_core {
namespace {

// A copy of the handle, so the store may be replaced while one of its calls runs.
std::shared_ptr<NavStateStore> installed_store() { return tree_state().navigation.borrow()->store; }

}  // namespace

void set_nav_state_store(std::shared_ptr<NavStateStore> store) {
  std::shared_ptr<NavStateStore> previous;
  {
    auto nav = tree_state().navigation.borrow_mut();
    previous = std::exchange(nav->store, std::move(store));
  }
}

bool has_nav_state_store() { return installed_store() != nullptr; }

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
