/*
 * Runs builds while a window scope is pushed, so that toolbars declared in them pick up its handle
 * and pane. Guard objects push and pop the scopes, and their nesting keeps the stack in order. The
 * navigation variant declares its toolbars first and builds the piece last.
 */
#include "qor_pieces/toolbar/window_scopes.hpp"

#include <utility>

#include "qor_core/backend.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_owner.hpp"

namespace qor_pieces {
namespace {

// Pops the scope it pushed when it goes, so a panicking build leaves the stack as it found it.
class ScopeGuard {
 public:
  // A scope without a window of its own counts for the main window.
  explicit ScopeGuard(const RegionScope& scope) {
    qor_core::push_window_scope(scope.region, scope.window.value_or(qor_core::main_window_id()),
                                scope.handle, scope.pane);
  }
  // A copy would pop a second time for a single push.
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  ~ScopeGuard() { qor_core::pop_window_scope(); }
};

}  // namespace

qor_core::NodeId build_in_window_scope(const RegionScope& scope, qor_core::NodeId parent,
                                       qor_core::AnyPiece piece) {
  ScopeGuard guard(scope);
  return qor_core::build_any(std::move(piece), parent);
}

qor_core::NodeId build_nav_root_in_scope(const RegionScope& scope, qor_core::NodeId parent,
                                         qor_core::NodeId nav, ToolbarTarget target,
                                         bool sidebar_toggle_wanted,
                                         std::vector<ToolbarItems> collected,
                                         qor_core::AnyPiece piece,
                                         qor_core::ScopeHandle toggle_shown) {
  ScopeGuard guard(scope);
  // The backend is asked only when a toggle is wanted; any support level other than Unsupported
  // gets the button.
  if (sidebar_toggle_wanted && qor_core::with_tree([&](qor_core::Tree& tree) {
                                 return tree.backend().capability_support(qor_core::Cap::Toolbar);
                               }) != qor_core::SupportLevel::Unsupported) {
    RegionScope toggle_scope = scope;
    if (toggle_shown) toggle_scope.handle = std::move(toggle_shown);
    // Ends with this block, so the collected toolbars below see the outer scope and its handle
    // again.
    ScopeGuard toggle_guard(toggle_scope);
    Toolbar::build(target, ToolbarItems::single(sidebar_toggle(nav)));
  }
  for (ToolbarItems& items : collected) Toolbar::build(target, std::move(items));
  // `guard` is destroyed after the return value is computed, so the piece is still built inside
  // the scope.
  return qor_core::build_any(std::move(piece), parent);
}

}  // namespace qor_pieces
