#pragma once
// The three pages the navigation shows: Welcome, the Items list and the selected item's form,
// with the closures they share. Pages read the Scene as an ambient value while they build.

#include <cstdint>
#include <memory>
#include <optional>

#include "model/scene.hpp"
#include "qor_core/color.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/signal.hpp"

namespace qorapp::pages {

qor_core::AnyPiece welcome_page();
qor_core::AnyPiece items_page();
qor_core::AnyPiece item_detail_page();

// The form of the record `id` names: name, done, kind and tint, each bound to its field and
// following `id` when it changes.
qor_core::AnyPiece item_form(const model::Scene& scene, qor_reactive::Signal<std::uint64_t> id);
// The selected item's id, kept while the selection is empty (created under the current owner).
qor_reactive::Signal<std::uint64_t> shown_item(const model::Scene& scene);
// One row of the Items list, following its record's fields.
qor_core::AnyPiece item_list_row(const model::Scene& scene,
                                 const qor_pieces::StoreRows::RowSignals& row);

// The Items list's rows: the records `model::item_matches` accepts under `model::item_query`,
// found through a search index of `model::item_search_entry`, and the item being typed.
std::shared_ptr<qor_pieces::StoreRows> item_rows(const model::Scene& scene);
// The id shown at a position of `rows` now, with the store as it is (untracked); none past the
// end.
std::optional<std::uint64_t> row_item_id(const qor_pieces::StoreRows& rows, std::uint64_t position);
// "cmd_mark_not_done" for a done item, else "cmd_mark_done", then "cmd_delete".
std::vector<qor_pieces::MenuEntry> item_context_menu(const model::Scene& scene, std::uint64_t id);
// Moves are allowed only while the search is empty and done items are shown.
bool reorder_allowed(const model::Scene& scene);

qor_core::Rgba tint_color(model::Tint tint);

// The toolbar items "tb_add" (always on) and "tb_delete" (on while an item is selected).
qor_pieces::ToolbarItem add_toolbar_item(const model::Scene& scene);
qor_pieces::ToolbarItem delete_toolbar_item(const model::Scene& scene);

}  // namespace qorapp::pages
