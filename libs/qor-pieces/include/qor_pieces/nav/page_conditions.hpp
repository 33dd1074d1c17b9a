#pragma once
// The small operations through which navigation hosts decide when a page's content and toolbar
// items count as visible, and re-enter a window scope when they build content later.

#include <cstdint>
#include <optional>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

using PagePredicate = qor::SharedFn<bool()>;
// What a page's hide signal holds: true hides the page.
using HideFn = qor::SharedFn<bool()>;

// A predicate read tracked on each call:
// - an `enabled` that is absent reads true; one that is disposed or holds another type, false;
// - with a readable `mode`: false while not enabled, true when the mode is side by side;
// - without one: false while not enabled;
// - then true without `hide` (or when it is unreadable or empty), else the negation of what the
//   function it holds answers.
PagePredicate make_page_condition(std::optional<qor_reactive::Signal<bool>> enabled,
                                  std::optional<qor_reactive::Signal<HideFn>> hide,
                                  std::optional<qor_reactive::Signal<qor_core::NavPresentation>> mode);

// Inside a window scope with a visibility predicate: a predicate that asks the scope's first and
// `predicate` only while the scope's holds. Otherwise `predicate` itself.
PagePredicate gate_by_window_scope(PagePredicate predicate);

// True for an empty list; otherwise calls the predicates in order and stops at the first false.
bool all_conditions(const std::vector<PagePredicate>& predicates);

// The innermost window scope as it was when taken, to be pushed again by content built later.
struct WindowScopeSnapshot {
  qor_core::NodeId window;
  qor_core::ScopeHandle handle;
  qor_core::BarKey target;  // scoped 0 when no scope was pushed
  qor_core::ToolbarPane pane = qor_core::ToolbarPane::Window;
};

// Outside any scope: the main window as window and as target (not scoped), no predicate, the window
// pane.
WindowScopeSnapshot capture_window_scope();

}  // namespace qor_pieces
