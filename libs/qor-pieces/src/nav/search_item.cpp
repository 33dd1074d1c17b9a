/*
 * Makes the record of a search field and the handler for its toolbar events. Typed text and
 * submissions reach the same handler, which tells them apart by the type the event holds.
 */
#include "nav/search_item.hpp"

#include <utility>

#include "qor_reactive/owner.hpp"

namespace qor_pieces {

qor_core::ItemSpec search_item(const std::string& prompt, std::string text,
                               std::vector<std::string> suggestions, qor_core::CommandId handler,
                               qor_core::ToolbarPane pane) {
  return {
      .id = std::string(kSearchItemId),
      .label = prompt,
      .kind = qor_core::item::Search{std::move(text), prompt, std::move(suggestions)},
      .command = handler,
      .enabled = true,
      .pane = pane,
      .placement = qor_core::ToolbarPlacement::Search,
  };
}

qor_core::ToolbarHandler page_search_handler(
    SharedCell<std::string> shown, std::optional<qor_reactive::Binding<std::string>> query,
    SearchSubmit on_submit) {
  return qor::share_fn<void(const qor_core::ToolbarEvent&)>(
      [owner = qor_reactive::current_owner(), shown = std::move(shown), query = std::move(query),
       on_submit = std::move(on_submit)](const qor_core::ToolbarEvent& event) {
        if (!qor_reactive::owner_alive(owner)) return;
        // Typing "ab" stores "ab" as shown and then sets the query, so an effect comparing the two
        // finds them equal.
        if (const auto* text = std::get_if<std::string>(&event)) {
          *shown->borrow_mut() = *text;
          // The borrow of `shown` ended with the statement above, so effects set off by this write
          // can borrow that cell.
          if (query) query->set(*text);
        } else if (const auto* submitted =
                       std::get_if<qor_core::toolbar_action::Submitted>(&event)) {
          if (on_submit) (*on_submit)(submitted->text);
        }
      });
}

}  // namespace qor_pieces
