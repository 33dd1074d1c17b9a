#pragma once
// The section content of a navigation view that has a content list: list and page side by side
// where there is room, else the list with the section's page pushed over it by a page host (or the
// page alone without a gate). Also the view's content-list visibility sync and page predicate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

using KeyPredicate = qor::SharedFn<bool(const std::string&)>;

// What the navigation view hands its content-list sections.
struct ContentListParts {
  std::vector<ToolbarItems> toolbars;
  std::optional<Source<std::string>> open_title;
  std::shared_ptr<NavSectionState> nav_state;
  PageBuilder content;  // the content list
  NavScope scope;
  SharedCell<std::vector<std::string>> keys;    // sidebar order
  SharedCell<std::vector<std::string>> titles;  // beside the keys
  qor_reactive::Signal<qor_core::NavPresentation> presentation;
  qor_core::NodeId window;
  KeyPredicate has_content_list;  // none: every section has one
  double width = NavContentList::kDefaultWidth;
  std::optional<qor_reactive::Binding<bool>> gate;
};

// The content of the section `key`: its page alone when `has_content_list` answers false, else
// the list and page side by side or stacked as the presentation and the window allow.
qor_core::AnyPiece content_list_section(const ContentListParts& parts, const std::string& key);

// Keeps the content-list column's visibility in step with the selected section.
struct ContentListVisibility {
  SharedCell<bool> visible;                                      // also read by the view's layout
  SharedCell<std::optional<qor_reactive::Signal<bool>>> signal;  // once the column's page exists
  qor_core::NodeId nav;
  KeyPredicate has_content_list;
  bool column = false;  // whether the view has a content-list column at all

  // Without a column nothing changes. Otherwise a visibility that differs from the cell is
  // stored, written to the signal and sent to the view.
  void operator()(const std::string& key) const;
};

// Whether a navigation view's page counts as shown: false while `enabled` is false or
// unreadable, true in mode 0, else not hidden (an unreadable mode is not 0, an unreadable hide
// does not hide).
PagePredicate nav_page_predicate(qor_reactive::Signal<bool> enabled,
                                 qor_reactive::Signal<qor_core::NavPresentation> mode,
                                 std::optional<qor_reactive::Signal<HideFn>> hide);

}  // namespace qor_pieces
