#pragma once
// Showing the page of a split view's section: `activate_section` brings the view's pages, its
// back handlers, its content-list state and the sidebar's mark in line with one key. Stacked, at
// most one section page lives at a time. Side by side, one page is shown and the pages of the
// sections shown before are kept hidden, still running, and shown again on their next activation.
// In the tab presentations every activated section keeps its page and a later activation only
// selects it. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nav/nav_sections.hpp"
#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_scope.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// A page a navigation host pushed: the key it shows (none for a stack page without one), the
// owner of its content and its "qor.nav_page" node.
struct PageRecord {
  std::optional<std::string> key;
  qor_reactive::OwnerKey owner;
  qor_core::NodeId page;
  // A child of `owner` for what only the shown page may do to the view: its title binding.
  qor_reactive::OwnerKey shown = qor_reactive::kNullOwner;
};

using KeyPredicate = qor::SharedFn<bool(const std::string&)>;
using KeyedPieceBuilder = qor::SharedFn<qor_core::AnyPiece(const std::string&)>;

// The presentation a split view shows, as its presentation cell holds it (never `Automatic`).
using NavMode = NavPresentation;

// What the split view's build creates for its section pages and shares, by handle, with its
// effects and the presentation switch. Every cell is shared: a copy of the record works on the
// same pages.
struct ActivationState {
  TextSource content_list_title;  // the title of a page opened beside the content list
  SharedCell<std::optional<std::string>> current_key;  // activated last, even without a page
  SharedCell<NavMode> presentation;
  SharedCell<std::vector<PageRecord>> pages;           // oldest first
  SharedCell<std::vector<PageRecord>> hidden_pages =   // side by side, the ones not shown
      std::make_shared<qor::BorrowCell<std::vector<PageRecord>>>();
  qor_core::NodeId nav;                                // the "qor.nav" node
  SharedCell<std::vector<BackHandler>> back_handlers;  // the scope's, newest last
  SharedCell<PageSizes> page_sizes;
  SharedCell<bool> content_list_shown;                  // stacked: the content list is in front
  SharedCell<std::optional<qor_core::NodeId>> sidebar;  // the sidebar menu, once built
  SharedCell<std::vector<std::string>> keys;            // sidebar order
  SharedCell<std::vector<std::string>> titles;          // beside the keys
  qor::SharedFn<void(const std::string&)> sync_content_list_visible;
  qor_reactive::Signal<SectionValue> selection;
  SectionKeyParser parse_key;  // turns "" and keys back into section values
  std::shared_ptr<NavSectionState> nav_state;
  qor_reactive::OwnerKey build_owner;  // page owners are its children
  NavScope scope;                      // the split view's own
  qor_core::NodeId main_window;
  std::optional<qor_reactive::Binding<bool>> gate;  // true: the detail beside the list is open
  KeyPredicate has_content_list;                    // none: every section has the list
  KeyedPieceBuilder content_list_section;           // none: pages come from the sections
  bool stacked_content_list = false;
  bool content_list = false;
};

// Makes the page of `key` the shown one; "" or a key of no section leaves no page and no mark.
// Holds no borrow while pages are built or owners disposed, so a page may select another
// section, declare toolbars or open a route while it is built.
void activate_section(const ActivationState& state, std::string_view key);

// Takes the kept hidden pages out for good (all of them, or those `drop` answers true for):
// their owners go first, then their nodes.
void drop_hidden_pages(const ActivationState& state, const KeyPredicate& drop = nullptr);

// Whether a removed page takes the newest back handler with it.
enum class Companion : std::uint8_t { Pop = 0, Keep = 1 };

// Removes the page on top, if there is one: its owner goes first, then a `Pop`, its back
// handler (unless kept), its size and its node. Nothing is sent or popped when there is no page.
void remove_top_page(const ActivationState& state, Companion companion = Companion::Pop);

// Marks the sidebar row at `index` (none clears the mark) on the sidebar menu, when there is one,
// and records it as the nav node's selected index.
void mark_selected(const SharedCell<std::optional<qor_core::NodeId>>& sidebar, qor_core::NodeId nav,
                   std::optional<std::uint64_t> index);

void push_back_handler(const SharedCell<std::vector<BackHandler>>& handlers, BackHandler handler);
// Takes the newest handler off the stack; none when it is empty.
BackHandler pop_back_handler(const SharedCell<std::vector<BackHandler>>& handlers);

// Back handlers; both ignore the flag they are handed.
// Empties the selection. A section type that has no empty value ("" does not parse) keeps it.
BackHandler clear_selection_handler(qor_reactive::Signal<SectionValue> selection,
                                    SectionKeyParser parse_key);
// Closes the gate, read untracked; a gate whose binding is gone is left alone.
BackHandler gate_closing_handler(qor_reactive::Binding<bool> gate);

// True while the selection, read tracked, has `key`; false once the selection is gone.
VisibilityPredicate selected_key_predicate(qor_reactive::Signal<SectionValue> selection,
                                           std::string key);

// The flag a push of the key's page carries: whether a listed section (flag byte 1) has it.
bool section_push_flag(const NavSectionState& state, std::string_view key);
// The title source of the first static section with the key; none without one.
std::optional<Source<std::string>> section_title_source(const NavSectionState& state,
                                                        std::string_view key);

}  // namespace qor_pieces
