#pragma once
// The toolbar search field "qor::search" shared by a page's chrome and a navigation view's
// toolbar-mode field: its item record and the handler that writes what the user types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/toolbar_items.hpp"
#include "qor_core/toolbar_records.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

inline constexpr std::string_view kSearchItemId = "qor::search";

// The search field's item: prompt as label and placeholder, the text and suggestions shown.
qor_core::ItemSpec search_item(const std::string& prompt, std::string text,
                               std::vector<std::string> suggestions, qor_core::CommandId handler,
                               qor_core::ToolbarPane pane);

// The field's toolbar handler. A changed text goes into `shown` first (so the effect that
// follows the binding finds it already shown and sends nothing back), then to `query`; a submitted
// text goes to `on_submit`. Bound to the owner current now: once that owner is disposed, a late
// event changes nothing (the binding may be gone with it).
qor_core::ToolbarHandler page_search_handler(
    SharedCell<std::string> shown, std::optional<qor_reactive::Binding<std::string>> query,
    SearchSubmit on_submit);

}  // namespace qor_pieces
