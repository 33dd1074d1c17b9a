#pragma once
// What the navigation pieces share on one thread: the stack of navigation hosts being built
// (so a piece finds the host it sits in), the visibility conditions of the enclosing hosts, the
// numbering of cover presentations, the count of routed split views open at each depth and the
// covers alive on each presented-route signal.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_scope.hpp"

namespace qor_pieces {

struct NavThreadState {
  qor::BorrowCell<std::vector<std::optional<NavScope>>> scopes;  // the innermost last
  qor::BorrowCell<std::vector<VisibilityPredicate>> visibility;  // the innermost last
  qor::BorrowCell<std::uint64_t> generation{1};
  qor::BorrowCell<std::unordered_map<std::size_t, std::uint64_t>> open_counts;  // by scope depth
  // Covers alive on each presented-route signal, by the signal's key bits.
  qor::BorrowCell<std::unordered_map<std::uint64_t, std::uint64_t>> covers_on_route;
};

// This thread's record, created on first use.
NavThreadState& nav_thread_state();

// An empty entry hides the hosts further out from the pieces built inside it.
void push_nav_scope(std::optional<NavScope> scope);
void pop_nav_scope();
// The innermost scope; none when the stack or its innermost entry is empty.
std::optional<NavScope> top_nav_scope();
std::size_t nav_scope_depth();

void push_visibility_predicate(VisibilityPredicate predicate);
void pop_visibility_predicate();
// The predicates of every enclosing host, outermost first.
std::vector<VisibilityPredicate> visibility_predicates();

// The counter's value, which then moves on by one.
std::uint64_t next_generation();

enum class ScopeCount : std::uint8_t { Down = 0, Up = 1 };
// Moves the scope's intercept count (never below 0); when it turns non-zero or back to zero,
// sends the host `SetPopLock` with whether it is non-zero.
void adjust_scope_count(const NavScope& scope, ScopeCount direction);

// A routed split view open at `depth`; the closing side lowers it, never below 0, and a depth
// never noted stays absent.
void note_open_at_depth(std::size_t depth);
void note_closed_at_depth(std::size_t depth);
std::optional<std::uint64_t> open_count_at_depth(std::size_t depth);

}  // namespace qor_pieces
