/*
 * Makes and builds a piece while guard objects hold the navigation and window scopes open. The
 * guards' destructors pop the scopes, so each way out of build_in_scopes is covered.
 */
#include "nav/build_in_scopes.hpp"

#include <utility>

#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {
namespace {

class NavScopeGuard {
 public:
  // Remembers whether a scope was pushed, so that the destructor does not pop one belonging to an
  // outer build.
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

class WindowScopeGuard {
 public:
  explicit WindowScopeGuard(const RegionScope& scope) {
    qor_core::push_window_scope(scope.region, scope.window.value_or(qor_core::main_window_id()),
                                scope.handle, scope.pane);
  }
  WindowScopeGuard(const WindowScopeGuard&) = delete;
  WindowScopeGuard& operator=(const WindowScopeGuard&) = delete;
  ~WindowScopeGuard() { qor_core::pop_window_scope(); }
};

}  // namespace

qor_core::NodeId build_in_scopes(const std::optional<NavScope>& nav, const RegionScope& window,
                                 qor_core::NodeId parent, PieceMaker make, Fill fill) {
  NavScopeGuard nav_guard(nav);
  // Declared second and so destroyed first: the scopes are popped in reverse order. Both must be
  // up before make() runs.
  WindowScopeGuard window_guard(window);
  qor_core::AnyPiece piece = make();
  if (fill == Fill::BothWays) piece = decorate(std::move(piece)).fill(true, true).into_any();
  return qor_core::build_any(std::move(piece), parent);
}

}  // namespace qor_pieces
