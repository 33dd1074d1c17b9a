#pragma once
// The state one TreePiece build shares among its node handler, the callbacks of its tree source
// description and its effects, and the answers both renderings give from it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/structure/tree_piece.hpp"

namespace qor_pieces::detail {

struct TreeShared {
  TreeShared(TreeOptions options_in, std::shared_ptr<TreeRowsBase> rows_in)
      : options(std::move(options_in)), rows(std::move(rows_in)) {}
  TreeOptions options;
  std::shared_ptr<TreeRowsBase> rows;
  // The native tree's expanded rows; with an `expanded` binding, its mirror after each push.
  qor::BorrowCell<std::unordered_set<std::uint64_t>> expanded_keys;
  qor_core::NodeId node;
};
using SharedTree = std::shared_ptr<TreeShared>;

// `expandable` of the key text when set (false for a key not in the tree), else whether the
// row has children.
bool can_expand(const TreeShared& tree, std::uint64_t key);
// A root that can expand, when the tree has sections.
bool is_section_header(const TreeShared& tree, std::uint64_t key);
// `label` of the key text; "" without a label or for a key not in the tree.
std::string label_text(const TreeShared& tree, std::uint64_t key);
// The row whose key text is `text`, else the first in source order whose label is.
std::optional<std::uint64_t> find_by_label(const TreeShared& tree, const std::string& text);
// The key texts of `keys` for `on_select`: section headers and keys not in the tree dropped.
std::vector<std::string> selection_texts(const TreeShared& tree,
                                         const std::vector<std::uint64_t>& keys);
// Whether a move is refused: by the tree's own rules (a row not in the tree, a parent that is
// the row, one of its descendants, a row that cannot expand, or a parent chain that loops),
// else by `move_guard`.
bool move_refused(const TreeShared& tree, std::uint64_t key, std::optional<std::uint64_t> parent,
                  std::optional<std::size_t> position);
// The move guard and the applier, which posts the move to the tree's node when allowed.
qor_core::TreeSource::Moves tree_moves(const SharedTree& tree);
// `on_move` for a move event, with key texts.
void tell_move(const TreeShared& tree, const qor_core::TreeEvent::TreeRowMoved& move);

// The tree source fields both renderings answer alike: row height, children, expandability,
// section headers, find by label and, when movable, the moves.
qor_core::TreeSource describe_tree(const SharedTree& tree);

// With `row_id`, the element id of the key's text on `node`; nothing for a key not in the tree.
void set_row_element_id(const TreeShared& tree, qor_core::NodeId node, std::uint64_t key);

// Every tree command goes through one tree call of its own.
void send_tree_expanded(qor_core::NodeId node, std::uint64_t key, bool expanded);

}  // namespace qor_pieces::detail
