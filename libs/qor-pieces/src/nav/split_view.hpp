#pragma once
// What a navigation split view's build shares with the effects and handlers it creates: the
// activation state its pages are shown through, the section values beside the keys, the
// presentation as a signal, and the inputs of its presentation choice. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/section_activation.hpp"
#include "qor/source_location.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_presentation.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

struct SplitView {
  ActivationState activation;
  SharedCell<std::vector<SectionValue>> sections;   // sidebar order, beside the activation's keys
  qor_reactive::Signal<NavPresentation> presentation;  // mirrors the activation's presentation cell
  qor_reactive::Signal<std::uint64_t> revision;     // moves on when the sections change
  SharedCell<bool> back_held;                       // what the back-hold effect applied last
  std::uint8_t menu_flag = 0;                       // the sidebar menu's, kept by its full updates
  ReorderSpec menu_arrangement;                     // the sidebar menu's, for its full updates
  SectionPredicate keep_page;
  SectionPredicate content_list_predicate;
  qor::SharedFn<std::vector<RowProgress>()> row_progress;
  // The presentation choice's inputs besides the window.
  NavPresentation wish = NavPresentation::Automatic;
  NavStyle style = NavStyle::Sidebar;
  NavSupport support;
};
using SharedSplitView = std::shared_ptr<const SplitView>;

// An effect of priority 0 running `run`: the view's effects run before the ordinary ones of the
// same drain.
template <class F>
void create_view_effect(F run, qor::SourceLocation loc = qor::SourceLocation::current()) {
  qor_reactive::create_effect(
      qor_reactive::make_body<qor_reactive::detail::RunBody<F>>(std::move(run)), 0, loc);
}

// Section keys and the position of `key` among them.
std::optional<std::size_t> position_of(const std::vector<std::string>& keys, std::string_view key);

// The selection's key, read untracked.
std::string selected_key(const SplitView& view);

// Follows the section table: new titles, order, removed and added sections reach the page
// stack, the sidebar menu and the pages. `previous` is the table the build showed.
void create_sections_effect(SharedSplitView view, SectionTable previous);
// Sends the sidebar menu the application's row progress when it changes.
void create_row_progress_effect(SharedSplitView view);

// Applies a presentation the window or the backend chose.
void apply_presentation(const SplitView& view, NavPresentation presentation);
// Recomputes the presentation on each change of the main window's size class.
void create_size_class_effect(SharedSplitView view, NavPresentation built);
// Follows the gate; only the stacked presentation with a partly supported content list acts.
void create_gate_effect(SharedSplitView view);
// Holds back navigation while, side by side, the gate is open on a section with a content list.
void create_back_hold_effect(SharedSplitView view);

// The node handlers of the view's own node: routes, back, and presentation reports when the
// backend makes them.
void add_route_and_back_handler(SharedSplitView view);
void add_presentation_handler(SharedSplitView view);

}  // namespace qor_pieces
