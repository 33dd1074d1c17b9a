/*
 * Builds a piece inside an optional navigation scope and, within that, a window scope. The guard
 * is declared ahead of the build, so its destructor pops the navigation scope after the inner
 * build has ended.
 */
#include "nav/scoped_builds.hpp"

#include <utility>

#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {
namespace {

class NavScopeGuard {
 public:
  // An absent scope pushes nothing, as an empty entry would hide the outer hosts; the flag keeps
  // push and pop paired.
  explicit NavScopeGuard(const std::optional<NavScope>& scope) : pushed_(scope.has_value()) {
    if (pushed_) push_nav_scope(scope);
  }
  NavScopeGuard(const NavScopeGuard&) = delete;
  NavScopeGuard& operator=(const NavScopeGuard&) = delete;
  ~NavScopeGuard() {
    if (pushed_) pop_nav_scope();
  }

 private:
  bool pushed_;
};

}  // namespace

qor_core::NodeId build_in_scopes(const std::optional<NavScope>& nav, const RegionScope& window,
                                 qor_core::NodeId parent, qor_core::AnyPiece piece, Fill fill) {
  NavScopeGuard guard(nav);
  if (fill == Fill::BothWays) piece = decorate(std::move(piece)).fill(true, true).into_any();
  return build_in_window_scope(window, parent, std::move(piece));
}

}  // namespace qor_pieces
