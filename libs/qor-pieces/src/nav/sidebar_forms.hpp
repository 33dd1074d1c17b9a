#pragma once
// The two framework-drawn sidebars of a nav: a tree of collapsible groups ("nav_sections") when
// the application binds `collapsed_groups`, and a list with draggable rows ("nav_reorder_list")
// when it gives an arrangement the backend's own menu cannot carry. Each keeps its rows in a
// signal that follows the sections, and answers through the sidebar handlers. Main thread, inside
// the nav's build and owner.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "nav/nav_sections.hpp"
#include "nav/sidebar_handlers.hpp"
#include "nav/sidebar_row_content.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_presentation.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

struct SidebarFormParts {
  std::shared_ptr<NavSectionState> nav_state;
  qor_reactive::Signal<SectionValue> selection;
  std::optional<qor_reactive::Binding<std::set<std::string>>> collapsed_groups;
  GroupToggleFn on_group_toggle;
  std::optional<ReorderSpec> arrangement;
  RowProgressFn row_progress;
};

// The rows signal, first filled untracked, and the effect that refills it when the sections
// show differently.
SidebarRowsSignal sidebar_rows_signal(std::shared_ptr<NavSectionState> nav_state);

// The open header rows of a tree sidebar: every header whose group `collapsed` does not list.
qor_reactive::Signal<std::set<std::string>> expanded_headers_signal(
    SidebarRowsSignal rows, qor_reactive::Binding<std::set<std::string>> collapsed);

// The piece of the chosen form, with its element id and filling its column; creates the form's
// signals and effects under the current owner. `Menu` is a programming error.
qor_core::AnyPiece sidebar_form(SidebarForm form, SidebarFormParts parts);

}  // namespace qor_pieces
