/*
 * Builds a branch node whose content is swapped whenever the given function returns a new builder.
 * The first call of next is untracked and fills the branch during the build; the effect then owns
 * next and calls it tracked, so what next reads brings about the later swaps. An empty builder
 * keeps the present content.
 */
#include "qor_pieces/structure/keyed_content.hpp"

#include <memory>
#include <utility>

#include "branch.hpp"
#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {
namespace {

bool on_screen(qor_core::NodeId node) {
  return qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(node); });
}

}  // namespace

qor_core::NodeId build_keyed_content(qor_core::NodeId parent, NextContent next) {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const qor_core::NodeId node = add_branch_node(parent);
  auto branch = std::make_shared<Branch>(node, qor_reactive::current_owner());
  qor::UniqueFunction<qor_core::AnyPiece()> initial =
      qor_reactive::untracked([&] { return next(); });
  if (on_screen(node)) branch->swap(std::move(initial));

  qor_reactive::Effect::create(
      [next = std::move(next), branch = std::move(branch)]() mutable {
        // The first run reads the key the build showed, so it rebuilds nothing.
        qor::UniqueFunction<qor_core::AnyPiece()> make = next();
        if (!make) return;
        // Untracked, so that only the reads inside next rerun this effect, not those made while
        // the new content is built.
        qor_reactive::untracked([&] {
          if (on_screen(branch->node())) branch->swap(std::move(make));
        });
      },
      kCreatedAt);
  return node;
}

}  // namespace qor_pieces::detail
