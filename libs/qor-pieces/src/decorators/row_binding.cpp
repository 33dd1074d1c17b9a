/*
 * Keeps one built row in step with a key that can change, without building the row again. The
 * build makes the enclosed piece, gives its node the element id for the key it was built with, and
 * then watches the key. Each change refreshes the binding and updates the level and the id on that
 * same node.
 */
#include "qor_pieces/decorators/row_binding.hpp"

#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kRowKeyAt = qor::SourceLocation::current();

void set_row_id(const std::optional<RowIdLookup>& ids, std::uint64_t key, qor_core::NodeId node) {
  if (!ids) return;
  // A key for which the lookup gives no id leaves the node as it is, so after a key change an id
  // set earlier stays.
  if (std::optional<std::string> id = (**ids)(key)) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeElementIds(tree).set_element_id(node, std::move(*id));
    });
  }
}

}  // namespace

qor_core::NodeId RowBindingWrap::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  set_row_id(binding_.ids, binding_.built_key.key, node);

  // Runs after the ordinary effects (priority 1), so the row's pieces see the new row at once.
  qor_reactive::Effect::watch([key = binding_.key] { return key.get(); },
                              [binding = binding_, node](const BoundRowKey& key) {
                                (*binding.refresh)(key.key);
                                // The level is optional; it is stored as a double, so depth 2
                                // becomes 2.0.
                                if (binding.level)
                                  *binding.level->borrow_mut() = static_cast<double>(key.depth);
                                set_row_id(binding.ids, key.key, node);
                              },
                              kRowKeyAt);
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).mark_tweaked(node); });
  return node;
}

WrapFn row_binding_wrap(RowBinding binding) {
  return WrapFn([binding = std::move(binding)](qor_core::AnyPiece enclosed) mutable {
    return qor_core::AnyPiece(
        std::make_unique<RowBindingWrap>(std::move(binding), std::move(enclosed)));
  });
}

}  // namespace qor_pieces
