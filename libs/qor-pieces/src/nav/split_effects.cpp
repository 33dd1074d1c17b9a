// How a split view follows its presentation and gate: the presentation switch, the size-class
// effect, the gate and back-hold effects, and the handlers of the view's own node.
#include <algorithm>
#include <utility>

#include "nav/nav_thread_state.hpp"
#include "nav/split_view.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NavPatch;
using P = NavPresentation;

void send_split_change(qor_core::NodeId nav, NavPatch::Change change) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(nav, NavPatch{std::move(change)}, false);
  });
}

// Locals die in reverse order, so `held` lets go of the cell before the old handlers are
// destroyed; with the two declarations swapped, their destructors would run while the cell is
// borrowed.
void replace_back_handlers(const ActivationState& state, std::vector<BackHandler> handlers) {
  std::vector<BackHandler> previous;  // released after the borrow
  auto held = state.back_handlers->borrow_mut();
  previous = std::exchange(*held, std::move(handlers));
}

// Keeps only the shown section's page: the single-page presentations show one.
void keep_shown_page(const ActivationState& state) {
  const std::optional<std::string> shown = *state.current_key->borrow();
  std::vector<PageRecord> removed;
  {
    auto pages = state.pages->borrow_mut();
    std::vector<PageRecord> staying;
    for (PageRecord& record : *pages) {
      (shown && record.key == *shown ? staying : removed).push_back(std::move(record));
    }
    *pages = std::move(staying);
  }
  // The records were moved out first, so the pages cell is free while owners are disposed and
  // nodes detached. Each page's owner goes before its node.
  for (const PageRecord& record : removed) {
    qor_reactive::dispose_owner(record.owner);
    state.page_sizes->borrow_mut()->erase(record.page);
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(record.page); });
  }
  std::vector<BackHandler> handlers;
  if (shown) handlers.push_back(clear_selection_handler(state.selection, state.parse_key));
  replace_back_handlers(state, std::move(handlers));
  qor_core::relayout();
}

// Shows the page of `key` again, when the current one was taken away.
void reshow(const ActivationState& state, const std::string& key) {
  *state.current_key->borrow_mut() = std::nullopt;
  // The current key is already cleared, so the activation finds no section shown even when `key`
  // is the one that was.
  activate_section(state, key);
}

// Without a predicate each section counts as having a content list.
bool has_content_list(const SplitView& view, const SectionValue& section) {
  return !view.content_list_predicate || (*view.content_list_predicate)(section);
}

// Returns a copy, so the result outlives the borrow; a key that is not in the table gives none.
std::optional<SectionValue> listed_section(const SplitView& view, std::string_view key) {
  const auto sections = view.sections->borrow();
  for (const SectionValue& section : *sections) {
    if (section.key() == key) return section;
  }
  return std::nullopt;
}

// Stacked, a gated section shown: the content list comes to the front once, and the page stays
// only while the gate is open.
void follow_gate_stacked(const SplitView& view) {
  const ActivationState& state = view.activation;
  const std::optional<std::string> shown = *state.current_key->borrow();
  if (!shown) return;
  const std::optional<SectionValue> section = listed_section(view, *shown);
  if (!section || !has_content_list(view, *section)) return;
  if (!*state.content_list_shown->borrow()) {
    *state.content_list_shown->borrow_mut() = true;
    send_split_change(state.nav, NavPatch::SetContentListShown{true});
  }
  // Starts the handlers over with the one that clears the selection, so running this twice does
  // not stack them. The gate's handler is added only while the gate is open.
  replace_back_handlers(state, {clear_selection_handler(state.selection, state.parse_key)});
  if (state.gate->get_untracked()) {
    push_back_handler(state.back_handlers, gate_closing_handler(*state.gate));
    return;
  }
  // The companion just pushed belongs to the list, not to the page.
  remove_top_page(state, Companion::Keep);
}

void follow_gate_side_by_side(const SplitView& view) {
  const ActivationState& state = view.activation;
  *state.content_list_shown->borrow_mut() = false;
  // A page still there only needs its handlers cut back to clearing the selection. An empty stack
  // with a section shown is what a closed gate leaves in the stacked form, so the page is shown
  // again.
  if (!state.pages->borrow()->empty()) {
    replace_back_handlers(state, {clear_selection_handler(state.selection, state.parse_key)});
    return;
  }
  const std::optional<std::string> shown = *state.current_key->borrow();
  if (shown) reshow(state, *shown);
}

}  // namespace

// Called both for a choice made from the window's size class and for a report from the backend.
// The order matters: cells and hidden pages first, then the signal, the pages the new form needs
// and a default selection, and last the gate, which reads the pages and current key left by the
// earlier steps.
void apply_presentation(const SplitView& view, NavPresentation presentation) {
  const ActivationState& state = view.activation;
  const P next = presentation;
  const P old = std::exchange(*state.presentation->borrow_mut(), next);
  *state.scope.isolated->borrow_mut() = presentation == P::SideBySide;
  // Only side by side keeps hidden pages; they go before the presentation reaches their content,
  // which would otherwise turn to the new presentation's forms out of view.
  if (next != P::SideBySide) drop_hidden_pages(state);
  view.presentation.set(next);

  // Entering a tab form activates each section, leaving one keeps a single page; going from one
  // tab form to another does neither.
  if (!qor_core::shows_tabs(old) && qor_core::shows_tabs(next)) {
    // A copy, so the keys cell is not borrowed while sections are activated.
    const std::vector<std::string> keys = *state.keys->borrow();
    for (const std::string& key : keys) activate_section(state, key);
    // The selected section goes last, so that the loop's final key is not left as the current one.
    activate_section(state, selected_key(view));
  } else if (qor_core::shows_tabs(old) && !qor_core::shows_tabs(next)) {
    keep_shown_page(state);
  }

  if (presentation != P::Stacked || state.content_list) {
    // An empty key means nothing is selected. The first section is copied out so that the borrow
    // of the sections ends before the selection is set and its followers run.
    if (selected_key(view).empty()) {
      std::optional<SectionValue> first;
      {
        const auto sections = view.sections->borrow();
        if (!sections->empty()) first = sections->front();
      }
      if (first) view.activation.selection.set(std::move(*first));
    }
    if (state.content_list && state.sync_content_list_visible) {
      const std::optional<std::string> shown = *state.current_key->borrow();
      if (shown) (*state.sync_content_list_visible)(*shown);
    }
  }

  if (!state.stacked_content_list || !state.gate) return;
  if (presentation == P::Stacked) {
    follow_gate_stacked(view);
  } else if (presentation == P::SideBySide) {
    follow_gate_side_by_side(view);
  }
}

// The effect starts from the presentation the build used, so a first run that chooses the same one
// applies nothing. Wish, style and support are fixed for the view; the window's size class is the
// input that can change.
void create_size_class_effect(SharedSplitView view, NavPresentation built) {
  const qor_core::NodeId window = view->activation.main_window;
  qor_reactive::Effect::sync_from(
      built,
      [view, window] {
        return choose_presentation(view->wish, view->style, view->support,
                                   qor_core::read_size_class(window))
            .presentation;
      },
      [view](const NavPresentation& presentation) {
        qor_core::update_props_and_relayout(
            view->activation.nav,
            NavPatch{NavPatch::SetPresentation{presentation}});
        apply_presentation(*view, presentation);
      });
}

// Needs a view with a gate, which is read without a test. It acts only while stacked with the
// content list already in front; a switch of presentation settles the pages in apply_presentation.
void create_gate_effect(SharedSplitView view) {
  qor_reactive::Effect::sync(
      [view] { return view->activation.gate->get(); },
      [view](const bool& open) {
        const ActivationState& state = view->activation;
        if (!state.stacked_content_list || !*state.content_list_shown->borrow()) return;
        if (*state.presentation->borrow() != P::Stacked) return;
        if (!open) {
          remove_top_page(state);
          return;
        }
        const std::optional<std::string> shown = *state.current_key->borrow();
        // A page still in the stack is left alone, so opening the gate does not show it twice.
        if (state.pages->borrow()->empty() && shown) reshow(state, *shown);
      });
}

void create_back_hold_effect(SharedSplitView view) {
  qor_reactive::Effect::sync(
      [view] {
        const SectionValue selected = view->activation.selection.get();
        if (!view->activation.gate->get()) return false;
        // Read from the signal and not from the activation's plain cell, so a change of
        // presentation runs this again.
        if (view->presentation.get() != P::SideBySide) return false;
        return !selected.key().empty() && has_content_list(*view, selected);
      },
      [view](const bool& hold) {
        {
          auto held = view->back_held->borrow_mut();
          // Each Up needs one matching Down, so an unchanged answer returns before the count is
          // touched.
          if (*held == hold) return;
          *held = hold;
        }
        adjust_scope_count(view->activation.scope, hold ? ScopeCount::Up : ScopeCount::Down);
      });
}

void add_route_and_back_handler(SharedSplitView view) {
  qor_core::add_node_handler(view->activation.nav, [view](const qor_core::TreeEvent& event) {
    if (const auto* link = event.get_if<qor_core::TreeEvent::RouteRequested>()) {
      qor_core::open_route(link->route);
      return;
    }
    const auto* back = event.get_if<qor_core::TreeEvent::NavigationBack>();
    if (back == nullptr) return;
    const ActivationState& state = view->activation;
    // Side by side with the gate open, the handler list may hold just the one that clears the
    // selection. A back not marked as popped then closes the gate instead, and the selection
    // stays.
    if (!back->popped && *view->back_held->borrow() && state.back_handlers->borrow()->size() < 2 &&
        state.gate) {
      state.gate->set(false);
      return;
    }
    BackHandler newest;
    {
      // The newest handler is copied out and run after the borrow ends, since running it may
      // change this same list.
      const auto handlers = state.back_handlers->borrow();
      if (!handlers->empty()) newest = handlers->back();
    }
    if (newest) (*newest)(back->popped);
  });
}

void add_presentation_handler(SharedSplitView view) {
  qor_core::add_node_handler(view->activation.nav, [view](const qor_core::TreeEvent& event) {
    const auto* changed = event.get_if<qor_core::TreeEvent::PresentationChanged>();
    // The number is checked before the cast, so a value above MediumTabs is dropped and the
    // presentation stays as it was.
    if (changed == nullptr || changed->presentation > static_cast<std::uint8_t>(P::MediumTabs)) return;
    apply_presentation(*view, static_cast<P>(changed->presentation));
    qor_core::relayout();
  });
}

std::optional<std::size_t> position_of(const std::vector<std::string>& keys, std::string_view key) {
  const auto found = std::find(keys.begin(), keys.end(), key);
  if (found == keys.end()) return std::nullopt;
  return static_cast<std::size_t>(found - keys.begin());
}

std::string selected_key(const SplitView& view) {
  return view.activation.selection.get_untracked().key();
}

}  // namespace qor_pieces
