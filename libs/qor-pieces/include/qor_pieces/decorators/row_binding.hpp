#pragma once
// Binding a recycled list or tree row to its current key. The list or tree hands each realised
// row a `RowBinding`; when the row is reused for another key, the wrap writes the new key's row
// into the row's derived signals, moves the row's indent to the key's depth and renames the
// row's node after the key's element id. The row's pieces are not rebuilt.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// The key a row shows: its row key and its depth in the tree (0 in a flat list).
struct BoundRowKey {
  std::uint64_t key = 0;
  std::uint16_t depth = 0;
  friend bool operator==(const BoundRowKey&, const BoundRowKey&) = default;
};

// The element id text of a row key; none for a key the source does not hold.
using RowIdLookup = qor::SharedFn<std::optional<std::string>(std::uint64_t)>;
// Writes the row of a row key into the row's derived signals.
using RowRefresh = qor::SharedFn<void(std::uint64_t)>;

struct RowBinding {
  RowRefresh refresh;
  qor_reactive::Signal<BoundRowKey> key;
  // The level cell of the row's indent (an `IndentLevel`); may be null.
  std::shared_ptr<qor::BorrowCell<double>> level;
  std::optional<RowIdLookup> ids;
  BoundRowKey built_key;
};

// The binding of a row realised from `rows` with the signals `cell`, its key held in `key`
// (read now, untracked, as the build-time key).
template <class T, class K>
RowBinding keyed_row_binding(std::shared_ptr<const KeyedRows<T, K>> rows,
                             typename KeyedRows<T, K>::RowSignals cell,
                             qor_reactive::Signal<BoundRowKey> key,
                             std::shared_ptr<qor::BorrowCell<double>> level,
                             std::optional<RowIdLookup> ids = std::nullopt) {
  RowRefresh refresh = qor::share_fn<void(std::uint64_t)>(
      [rows = std::move(rows), cell = std::move(cell)](std::uint64_t row_key) {
        rows->refresh_row(cell, row_key);
      });
  const BoundRowKey built = key.get_untracked();
  return RowBinding{std::move(refresh), key, std::move(level), std::move(ids), built};
}

// Element ids looked up in a keyed source whose rows are the id texts.
template <class K>
RowIdLookup row_ids_from(std::shared_ptr<const KeyedRows<std::string, K>> ids) {
  return qor::share_fn<std::optional<std::string>(std::uint64_t)>(
      [ids = std::move(ids)](std::uint64_t row_key) { return ids->get_by_key(row_key); });
}

// Sets the build-time key's element id, then follows the key: every change after the build
// refreshes the row's signals, stores the depth in the level cell and sets the new key's element
// id when it has one. The node is marked tweaked. Answers the enclosed piece's node.
class RowBindingWrap final : public qor_core::PieceBase {
 public:
  RowBindingWrap(RowBinding binding, qor_core::AnyPiece enclosed)
      : binding_(std::move(binding)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  RowBinding binding_;
  qor_core::AnyPiece enclosed_;
};

WrapFn row_binding_wrap(RowBinding binding);

}  // namespace qor_pieces
