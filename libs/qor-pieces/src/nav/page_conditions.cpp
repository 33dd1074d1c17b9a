/*
 * Turns the conditions under which a page counts as shown into shared predicates that read their
 * signals anew on every call, and copies the current window scope into a plain value. A null
 * predicate means no condition, both when gating and when checking a list.
 */
#include "qor_pieces/nav/page_conditions.hpp"

#include <utility>

#include "qor_core/toolbar_model.hpp"

namespace qor_pieces {

PagePredicate make_page_condition(std::optional<qor_reactive::Signal<bool>> enabled,
                                  std::optional<qor_reactive::Signal<HideFn>> hide,
                                  std::optional<qor_reactive::Signal<qor_core::NavPresentation>> mode) {
  return qor::share_fn<bool()>([enabled, hide, mode] {
    const bool on = !enabled || enabled->try_with([](bool value) { return value; }).value_or(false);
    // Read before the first return, so an evaluation reads the mode even while the page is
    // disabled.
    const std::optional<qor_core::NavPresentation> shown_mode =
        mode ? mode->try_with([](qor_core::NavPresentation value) { return value; }) : std::nullopt;
    if (!on) return false;
    if (shown_mode == qor_core::NavPresentation::SideBySide) return true;
    if (!hide) return true;
    // A hide signal that can't be read, or that holds no function, hides nothing, whereas an
    // unreadable `enabled` counts as off. The function is copied out so that it runs after the
    // read has ended.
    const std::optional<HideFn> hides = hide->try_with([](const HideFn& fn) { return fn; });
    if (!hides || !*hides) return true;
    return !(**hides)();
  });
}

PagePredicate gate_by_window_scope(PagePredicate predicate) {
  qor_core::ScopeHandle scope = qor_core::current_window_handle();
  if (!scope) return predicate;
  return qor::share_fn<bool()>([scope = std::move(scope), predicate = std::move(predicate)] {
    if (!(*scope)()) return false;
    return !predicate || (*predicate)();
  });
}

bool all_conditions(const std::vector<PagePredicate>& predicates) {
  for (const PagePredicate& predicate : predicates) {
    if (predicate && !(*predicate)()) return false;
  }
  return true;
}

WindowScopeSnapshot capture_window_scope() {
  return {
      .window = qor_core::current_toolbar_window(),
      .handle = qor_core::current_window_handle(),
      .target = qor_core::current_window_id(),
      .pane = qor_core::current_window_pane(),
  };
}

}  // namespace qor_pieces
