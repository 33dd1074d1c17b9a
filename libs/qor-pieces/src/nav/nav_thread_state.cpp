/*
 * Holds what navigation builds on one thread share: the scopes and visibility predicates around
 * the current build, a running generation number and the open counts by depth. Pushes and pops
 * must be paired, last in first out, and a pop from an empty list panics. The state inside a scope
 * sits in shared cells, so a copy from `top_nav_scope` works on the same page sizes and handlers;
 * only its host id is a plain value.
 */
#include "nav/nav_thread_state.hpp"

#include <utility>

#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"

namespace qor_pieces {
namespace {

thread_local constinit qor::ThreadSlot<NavThreadState> nav_state{"nav thread state"};

template <class T>
SharedCell<T> state_cell(T value) {
  return std::make_shared<qor::BorrowCell<T>>(std::move(value));
}

}  // namespace

NavScope new_nav_scope(qor_core::NodeId host) {
  return {
      .host = host,
      .page_sizes = state_cell(PageSizes{}),
      .static_pages = state_cell(SectionPageMap{}),
      .back_handlers = state_cell(std::vector<BackHandler>{}),
      .isolated = state_cell(false),
      .intercepts = state_cell(std::uint64_t{0}),
  };
}

NavThreadState& nav_thread_state() { return nav_state.get(); }

// An empty optional may be pushed as well: it hides the scopes beneath it, as `top_nav_scope` then
// returns nothing, yet it counts in `nav_scope_depth` and needs its own pop.
void push_nav_scope(std::optional<NavScope> scope) {
  nav_thread_state().scopes.borrow_mut()->push_back(std::move(scope));
}

void pop_nav_scope() {
  std::optional<NavScope> popped;  // released after the borrow ends
  auto scopes = nav_thread_state().scopes.borrow_mut();
  if (scopes->empty()) qor::panic("pop_nav_scope: no navigation scope");
  popped = std::move(scopes->back());
  scopes->pop_back();
}

std::optional<NavScope> top_nav_scope() {
  const auto scopes = nav_thread_state().scopes.borrow();
  if (scopes->empty()) return std::nullopt;
  return scopes->back();
}

std::size_t nav_scope_depth() { return nav_thread_state().scopes.borrow()->size(); }

void push_visibility_predicate(VisibilityPredicate predicate) {
  nav_thread_state().visibility.borrow_mut()->push_back(std::move(predicate));
}

void pop_visibility_predicate() {
  auto predicates = nav_thread_state().visibility.borrow_mut();
  if (predicates->empty()) qor::panic("pop_visibility_predicate: no predicate");
  predicates->pop_back();
}

std::vector<VisibilityPredicate> visibility_predicates() {
  return *nav_thread_state().visibility.borrow();
}

std::uint64_t next_generation() {
  auto generation = nav_thread_state().generation.borrow_mut();
  return (*generation)++;
}

// Patches the pop lock only when the count leaves or reaches zero: 0 to 1 locks, 1 to 2 and 2 to 1
// send nothing, 1 to 0 unlocks. A step down at 0 stays at 0, which keeps the unsigned count from
// wrapping. The borrow ends before the tree is entered.
void adjust_scope_count(const NavScope& scope, ScopeCount direction) {
  bool was_held = false;
  bool held = false;
  {
    auto count = scope.intercepts->borrow_mut();
    was_held = *count != 0;
    if (direction == ScopeCount::Up) {
      ++*count;
    } else if (*count > 0) {
      --*count;
    }
    held = *count != 0;
  }
  if (held == was_held) return;
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        scope.host, qor_core::NavPatch{qor_core::NavPatch::SetPopLock{held}}, false);
  });
}

void note_open_at_depth(std::size_t depth) {
  ++(*nav_thread_state().open_counts.borrow_mut())[depth];
}

void note_closed_at_depth(std::size_t depth) {
  auto counts = nav_thread_state().open_counts.borrow_mut();
  if (const auto found = counts->find(depth); found != counts->end() && found->second > 0) {
    --found->second;
  }
}

// A closed depth keeps its entry, so 0 means that everything opened there has closed again, and no
// value means that nothing was ever noted as open at that depth.
std::optional<std::uint64_t> open_count_at_depth(std::size_t depth) {
  const auto counts = nav_thread_state().open_counts.borrow();
  if (const auto found = counts->find(depth); found != counts->end()) return found->second;
  return std::nullopt;
}

}  // namespace qor_pieces
