#pragma once
// The thread's navigation record: the state store pieces keep their state in, the registered
// routes, the segments no route has taken yet, the route text the observer heard last and what
// departed navigating pieces left for the next sync.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/routes.hpp"

namespace qor_core {

struct RouteEntry {
  std::uint64_t id = 0;
  std::shared_ptr<Route> route;
  std::uint64_t level = 0;  // read once, at registration
};

struct NavigationState {
  std::shared_ptr<NavStateStore> store;
  std::uint64_t route_id_counter = 1;
  std::vector<RouteEntry> routes;  // registration order
  std::vector<std::string> pending_segments;
  std::string last_nav_text;
  NavObserver observer;
  std::vector<NavListener> listeners;  // pushed order, run by the next sync
};

qor::BorrowCell<NavigationState>& navigation_state();

}  // namespace qor_core
