// A page's chrome: the search field it declares in its window's header bar, kept in step with the
// page's options by effects that each remember the value they last acted on.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/search_item.hpp"
#include "qor/source_location.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kChromeAt = qor::SourceLocation::current();

template <class T>
SharedCell<T> chrome_cell(T value) {
  return std::make_shared<qor::BorrowCell<T>>(std::move(value));
}

template <class T>
T read(const SharedCell<T>& shared) {
  return *shared->borrow();
}

// What the chrome's closures share about the declared field.
struct SearchChrome {
  qor_core::BarKey target;
  std::uint64_t declaration = 0;
  SharedCell<std::string> prompt;
  SharedCell<std::string> shown_text;  // what the field is known to show
  SharedCell<bool> shown;
  // The field's handler and the id it is registered under. Hiding the field drops the
  // registration with the item, so showing it again registers the handler anew.
  qor_core::ToolbarHandler handler;
  SharedCell<qor_core::CommandId> handler_id;
  qor_core::ToolbarPane pane = qor_core::ToolbarPane::Window;
  qor_reactive::Binding<std::string> query;
  SearchSuggestions suggestions;
};

std::vector<std::string> suggestions_for(const SearchSuggestions& suggestions,
                                         const std::string& text) {
  if (!suggestions) return {};
  return (*suggestions)(text);
}

qor_core::CommandId live_handler_id(const SearchChrome& chrome) {
  const qor_core::CommandId id = read(chrome.handler_id);
  if (qor_core::toolbar_handler(id)) return id;
  const qor_core::CommandId renewed = qor_core::register_toolbar_handler(chrome.handler);
  *chrome.handler_id->borrow_mut() = renewed;
  return renewed;
}

// Declares the field again with the latest prompt, the text it shows and fresh suggestions.
void redeclare(const SearchChrome& chrome) {
  const std::string query = chrome.query.get_untracked();
  std::vector<qor_core::ItemSpec> items;
  items.push_back(search_item(
      read(chrome.prompt), read(chrome.shown_text),
      qor_reactive::untracked([&] { return suggestions_for(chrome.suggestions, query); }),
      live_handler_id(chrome), chrome.pane));
  qor_core::replace_toolbar_items(chrome.declaration, std::move(items));
}

void follow_shown(std::shared_ptr<const SearchChrome> chrome, Source<bool> shown, bool initial) {
  qor_reactive::Effect::sync_from(
      initial, [shown = std::move(shown)] { return shown.read(); },
      [chrome](bool now) {
        *chrome->shown->borrow_mut() = now;
        if (now) {
          redeclare(*chrome);
        } else {
          qor_core::replace_toolbar_items(chrome->declaration, {});
        }
      },
      kChromeAt);
}

void follow_prompt(std::shared_ptr<const SearchChrome> chrome, Source<std::string> prompt,
                   std::string initial) {
  qor_reactive::Effect::sync_from(
      std::move(initial), [prompt = std::move(prompt)] { return prompt.read(); },
      [chrome](const std::string& text) {
        *chrome->prompt->borrow_mut() = text;
        if (read(chrome->shown)) redeclare(*chrome);
      },
      kChromeAt);
}

// Outside changes of the search text reach the field; the user's own typing is already shown.
void follow_query(std::shared_ptr<const SearchChrome> chrome, std::string initial) {
  qor_reactive::Effect::sync_from(
      std::move(initial), [query = chrome->query] { return query.get(); },
      [chrome](const std::string& text) {
        if (read(chrome->shown_text) == text) return;
        *chrome->shown_text->borrow_mut() = text;
        qor_core::set_toolbar_item_state(chrome->target,
                                         qor_core::patch::Text{std::string(kSearchItemId), text});
      },
      kChromeAt);
}

void follow_suggestions(std::shared_ptr<const SearchChrome> chrome,
                        std::vector<std::string> initial) {
  qor_reactive::Effect::sync_from(
      std::move(initial),
      [query = chrome->query, suggestions = chrome->suggestions] {
        return (*suggestions)(query.get());
      },
      [chrome](const std::vector<std::string>& texts) {
        qor_core::set_toolbar_item_state(chrome->target,
                                         qor_core::patch::Texts{std::string(kSearchItemId), texts});
      },
      kChromeAt);
}

}  // namespace

void build_page_chrome(PageOptions options) {
  if (!options.search_text) return;  // no text to search: the page declares no field
  SearchChrome chrome{
      .target = qor_core::current_window_id(),
      .query = std::move(*options.search_text),
      .suggestions = std::move(options.search_suggestions),
  };
  const qor_core::ScopeHandle scope = qor_core::current_window_handle();
  chrome.pane = qor_core::current_window_pane();

  const std::string initial_query = chrome.query.get_untracked();
  const std::string initial_prompt = read_text_untracked(options.search_prompt_text).value_or("");
  const std::vector<std::string> initial_suggestions =
      qor_reactive::untracked([&] { return suggestions_for(chrome.suggestions, initial_query); });
  chrome.prompt = chrome_cell(initial_prompt);
  chrome.shown_text = chrome_cell(initial_query);
  chrome.handler =
      page_search_handler(chrome.shown_text, chrome.query, std::move(options.on_search_submit));
  chrome.handler_id = chrome_cell(qor_core::register_toolbar_handler(chrome.handler));

  const bool initially_shown = !options.search_shown || options.search_shown->read_untracked();
  chrome.shown = chrome_cell(initially_shown);
  std::vector<qor_core::ItemSpec> items;
  if (initially_shown) {
    items.push_back(search_item(initial_prompt, initial_query, initial_suggestions,
                                read(chrome.handler_id), chrome.pane));
  }
  chrome.declaration = qor_core::set_window_toolbar(chrome.target, std::move(items), scope);

  auto shared = std::make_shared<const SearchChrome>(std::move(chrome));
  if (options.search_shown && options.search_shown->is_reactive()) {
    follow_shown(shared, std::move(*options.search_shown), initially_shown);
  }
  if (options.search_prompt_text && options.search_prompt_text->is_reactive()) {
    follow_prompt(shared, std::move(*options.search_prompt_text), initial_prompt);
  }
  if (scope) {
    // The bar shows or hides the declarations of scopes whose predicate changed.
    qor_reactive::Effect::create(
        [scope] {
          (void)(*scope)();
          qor_reactive::untracked([] { qor_core::request_toolbar_rebuild(); });
        },
        kChromeAt);
  }
  qor_reactive::on_cleanup(
      [declaration = shared->declaration] { qor_core::remove_toolbar_declaration(declaration); });
  follow_query(shared, initial_query);
  if (shared->suggestions) follow_suggestions(shared, initial_suggestions);
}

}  // namespace qor_pieces
