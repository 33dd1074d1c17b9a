/*
 * Connects a navigation view's search options to a field that lives either in the window toolbar
 * or in the backend. The options are converted to props first; `build_nav_search` then sets up the
 * field and the effects that carry later changes of text, choice and suggestions to it, with the
 * props as their starting values. In the other direction, `add_nav_search_events` writes the
 * node's edits and choices into the same signals. The `shown_text` cell, shared with the toolbar
 * handler, lets the text effect skip a text the field is known to show.
 */
#include "qor_pieces/nav/nav_search.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nav/search_item.hpp"
#include "qor/source_location.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kSearchAt = qor::SourceLocation::current();
// The search field of the sidebar's pages.

void send(qor_core::NodeId nav, qor_core::SearchPatch patch) {
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).update_props(nav, patch, false); });
}

// Where later changes go: the toolbar item on the sidebar page, or the backend's field.
struct FieldTarget {
  NavSearchMode mode;
  qor_core::NodeId nav;
  qor_core::BarKey toolbar;

  void set_text(const std::string& text) const {
    if (mode == NavSearchMode::Toolbar) {
      qor_core::set_toolbar_item_state(toolbar,
                                       qor_core::patch::Text{std::string(kSearchItemId), text});
    } else {
      send(nav, {qor_core::SearchPatch::SetText{text}});
    }
  }
  void set_suggestions(const std::vector<std::string>& texts) const {
    if (mode == NavSearchMode::Toolbar) {
      qor_core::set_toolbar_item_state(toolbar,
                                       qor_core::patch::Texts{std::string(kSearchItemId), texts});
    } else {
      send(nav, {qor_core::SearchPatch::SetSuggestions{texts}});
    }
  }
};

void declare_toolbar_field(const NavSearchOptions& options, qor_core::BarKey target,
                           const qor_core::NavSearchProps& props,
                           const SharedCell<std::string>& shown_text) {
  // Registered once and reused by each redeclaration, so a new prompt does not change which
  // handler the field reports to.
  const qor_core::CommandId handler = qor_core::register_toolbar_handler(
      page_search_handler(shown_text, options.search_text, options.on_search_submit));
  std::vector<qor_core::ItemSpec> items;
  items.push_back(search_item(props.prompt, props.query, props.suggestions, handler,
                              qor_core::ToolbarPane::Content));
  // This id stands for the field through its whole life: a new prompt replaces the items under it,
  // so the one cleanup below covers redeclared items too.
  const std::uint64_t declaration = qor_core::set_window_toolbar(target, std::move(items));
  if (options.search_prompt_text && options.search_prompt_text->is_reactive()) {
    // A new prompt declares the field again; suggestions changed since the build are not kept.
    qor_reactive::Effect::sync_from(
        props.prompt, [prompt = *options.search_prompt_text] { return prompt.read(); },
        [declaration, handler, shown_text,
         suggestions = props.suggestions](const std::string& prompt) {
          std::vector<qor_core::ItemSpec> redeclared;
          // The text comes from `shown_text` and not from `props.query`, which would put the query
          // of the build back into the field.
          redeclared.push_back(search_item(prompt, *shown_text->borrow(), suggestions, handler,
                                           qor_core::ToolbarPane::Content));
          qor_core::replace_toolbar_items(declaration, std::move(redeclared));
        },
        kSearchAt);
  }
  qor_reactive::on_cleanup([declaration] { qor_core::remove_toolbar_declaration(declaration); });
}

}  // namespace

// `Automatic` never comes out of this, and a toolbar wish without toolbar search falls back to
// `Backend`. Modes other than these two pass through unchanged, and `build_nav_search` then
// neither declares a toolbar item nor registers a search node.
NavSearchMode resolve_search_mode(NavSearchMode requested) {
  const bool search_in_toolbar = qor_core::capability_supported(qor_core::Cap::ToolbarSearch);
  switch (requested) {
    case NavSearchMode::Automatic:
      if (!qor_core::capability_supported(qor_core::Cap::Toolbar)) return NavSearchMode::Backend;
      return search_in_toolbar ? NavSearchMode::Toolbar : NavSearchMode::Backend;
    case NavSearchMode::Toolbar:
      return search_in_toolbar ? NavSearchMode::Toolbar : NavSearchMode::Backend;
    default:
      return requested;
  }
}

qor_core::NavSearchProps convert_search_options(const NavSearchOptions& options) {
  // The choices are read with `read`, so the untracked scope keeps an effect or computation around
  // this call from depending on them.
  return qor_reactive::untracked([&] {
    qor_core::NavSearchProps props;
    if (options.search_text) props.query = options.search_text->get_untracked();
    // Needs the query set just above. Without a bound text, the suggestions are those for the
    // empty default query.
    if (options.search_suggestions) props.suggestions = (*options.search_suggestions)(props.query);
    props.prompt = read_text_untracked(options.search_prompt_text).value_or("");
    props.mode = resolve_search_mode(options.search_mode);
    props.first_flag = options.search_flags[0];
    props.second_flag = options.search_flags[1];
    for (const Source<std::string>& choice : options.search_choices) {
      props.choices.push_back(choice.read());
    }
    if (options.search_choice) props.choice = options.search_choice->get_untracked();
    return props;
  });
}

void build_nav_search(const NavSearchOptions& options, qor_core::NodeId nav,
                      qor_core::BarKey target, const qor_core::NavSearchProps& props) {
  const NavSearchMode mode = resolve_search_mode(options.search_mode);
  auto shown_text = std::make_shared<qor::BorrowCell<std::string>>(props.query);
  if (mode == NavSearchMode::Toolbar) {
    declare_toolbar_field(options, target, props, shown_text);
  } else if (mode == NavSearchMode::Backend) {
    qor_core::register_search_node(nav);
    qor_reactive::on_cleanup([nav] { qor_core::unregister_search_node(nav); });
  }
  const FieldTarget field{mode, nav, target};

  if (options.search_text) {
    qor_reactive::Effect::sync_from(
        props.query, [query = *options.search_text] { return query.get(); },
        [field, shown_text](const std::string& text) {
          // With "ab" in the cell, a signal set to "ab" sends nothing, while "abc" is stored and
          // sent. The shared borrow ends with this condition, before the next line borrows the
          // cell mutably.
          if (*shown_text->borrow() == text) return;
          *shown_text->borrow_mut() = text;
          field.set_text(text);
        },
        kSearchAt);
  }
  if (options.search_choice) {
    // Sent to the navigation node in every mode, because the toolbar item has no counterpart for
    // the choice.
    qor_reactive::Effect::sync_from(
        props.choice, [choice = *options.search_choice] { return choice.get(); },
        [nav](std::uint64_t value) { send(nav, {qor_core::SearchPatch::SetChoice{value}}); },
        kSearchAt);
  }
  // Both options are needed, as the bound text is what the function is asked about. With
  // suggestions alone, the field keeps the list computed for the props.
  if (options.search_suggestions && options.search_text) {
    qor_reactive::Effect::sync_from(
        props.suggestions,
        [query = *options.search_text, suggestions = options.search_suggestions] {
          // The tracked `get` makes each change of the query ask the function again.
          return (*suggestions)(query.get());
        },
        [field](const std::vector<std::string>& texts) { field.set_suggestions(texts); },
        kSearchAt);
  }
}

void add_nav_search_events(const NavSearchOptions& options, qor_core::NodeId nav) {
  // The handler holds its own copies of the signals and the callback, so `options` may go away
  // after this call. An event whose option is unset is ignored.
  qor_core::add_node_handler(
      nav, [query = options.search_text, choice = options.search_choice,
            on_submit = options.on_search_submit](const qor_core::TreeEvent& event) {
        using qor_core::TreeEvent;
        if (const auto* edited = event.get_if<TreeEvent::SearchChanged>()) {
          // The field is not told it shows the text, so the text comes back as `SetText`.
          if (query) query->set(edited->text);
        } else if (const auto* chosen = event.get_if<TreeEvent::SearchChoiceChanged>()) {
          if (choice) choice->set(chosen->value);
        } else if (const auto* submitted = event.get_if<TreeEvent::SearchSubmitted>()) {
          if (on_submit) (*on_submit)(submitted->text);
        }
      });
}

}  // namespace qor_pieces
