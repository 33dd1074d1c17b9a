/*
 * Shows the piece built for an optional number, and nothing while it is absent. `build` puts up
 * the first piece directly, then an effect follows the source and swaps the piece when the number
 * differs, as long as the node is in the tree.
 */
#include "qor_pieces/structure/show_value.hpp"

#include <memory>

#include "branch.hpp"
#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// The piece for `value`; none when absent.
qor::UniqueFunction<qor_core::AnyPiece()> piece_for(std::optional<std::uint64_t> value,
                                                    const ShowValue::Builder& builder) {
  if (!value) return nullptr;
  return [builder, v = *value] { return (*builder)(v); };
}

// `run` separates an effect that has not run yet from one that last saw no value.
struct Previous {
  bool run = false;
  std::optional<std::uint64_t> value;
};

}  // namespace

qor_core::NodeId ShowValue::build(qor_core::NodeId parent) && {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const qor_core::NodeId node = detail::add_branch_node(parent);
  auto branch = std::make_shared<detail::Branch>(node, qor_reactive::current_owner());
  // Read before the effect takes `source_` away, and untracked so the surrounding build does not
  // depend on it.
  const std::optional<std::uint64_t> initial =
      qor_reactive::untracked([&] { return (*source_)(); });
  if (qor_core::with_tree(
          [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(node); }))
    branch->swap(piece_for(initial, builder_));

  auto previous = std::make_shared<qor::BorrowCell<Previous>>();
  qor_reactive::Effect::create(
      [source = std::move(source_), builder = std::move(builder_), branch = std::move(branch),
       previous = std::move(previous)] {
        const std::optional<std::uint64_t> value = (*source)();
        // Recorded before the early return, so the second run has the first one's value to compare
        // with.
        Previous old = std::exchange(*previous->borrow_mut(), Previous{true, value});
        if (!old.run) return;
        qor_reactive::untracked([&] {
          // From 7 to 7 keeps the piece and its state; from 7 to 9 builds a new one, and from 7 to
          // none removes it.
          if (old.value == value) return;
          if (qor_core::with_tree([&](qor_core::Tree& tree) {
                return qor_core::TreeStructure(tree).contains(branch->node());
              }))
            branch->swap(piece_for(value, builder));
        });
      },
      kCreatedAt);
  return node;
}

}  // namespace qor_pieces
