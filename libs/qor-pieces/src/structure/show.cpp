/*
 * Shows one of two pieces, or none, under a node of its own, as a condition tells. `build` adds
 * the node and hands it to `follow_value`, which puts up the first branch at once and then creates
 * an effect for later changes. The effect's first run only records the value and takes its
 * dependencies; later runs act when the value flips and the node is still in the tree.
 */
#include "qor_pieces/structure/show.hpp"

#include <cstdint>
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

// Differs from 0 and 1, the recorded values, so the first run can be told apart.
constexpr std::uint8_t kNotRun = 2;

// The builder for `value`; none when false and no otherwise builder is given.
qor::UniqueFunction<qor_core::AnyPiece()> branch_for(
    bool value, const Show::Builder& then, const std::optional<Show::Builder>& otherwise) {
  const Show::Builder* builder = value ? &then : (otherwise ? &*otherwise : nullptr);
  if (builder == nullptr) return nullptr;
  // Copies the builder, so the result does not point into the caller's arguments.
  return [b = *builder] { return (*b)(); };
}

// Puts the branch for each value of `when` on screen through `apply` on `content`: a `Branch`
// that disposes the branch it hides, or `KeptBranches` that keeps it.
template <class Content, class Apply>
void follow_value(std::shared_ptr<Content> content, Show::Condition when, Show::Builder then,
                  std::optional<Show::Builder> otherwise, Apply apply) {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  // Untracked, so whoever builds this piece does not depend on the condition; the effect does.
  const bool initial = qor_reactive::untracked([&] { return (*when)(); });
  if (qor_core::with_tree([&](qor_core::Tree& tree) {
        return qor_core::TreeStructure(tree).contains(content->node());
      }))
    apply(*content, initial, branch_for(initial, then, otherwise));

  auto previous = std::make_shared<qor::BorrowCell<std::uint8_t>>(kNotRun);
  qor_reactive::Effect::create(
      [when = std::move(when), then = std::move(then), otherwise = std::move(otherwise),
       content = std::move(content), previous = std::move(previous), apply] {
        const bool value = (*when)();
        const std::uint8_t old = std::exchange(*previous->borrow_mut(), value ? 1 : 0);
        if (old == kNotRun) return;
        // What a builder reads must not become a dependency of this effect.
        qor_reactive::untracked([&] {
          // A condition may run again with the same result, and then the branch stays as it is.
          if ((old == 1) == value) return;
          if (qor_core::with_tree([&](qor_core::Tree& tree) {
                return qor_core::TreeStructure(tree).contains(content->node());
              })) {
            apply(*content, value, branch_for(value, then, otherwise));
          }
        });
      },
      kCreatedAt);
}

}  // namespace

qor_core::NodeId Show::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node = detail::add_branch_node(parent);
  // Taken now because later branches are built from the effect, where another owner may be
  // current.
  const qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  if (keep_hidden_) {
    follow_value(std::make_shared<detail::KeptBranches>(node, owner), std::move(when_),
                 std::move(then_), std::move(otherwise_),
                 [](detail::KeptBranches& kept, bool value, auto make) {
                   kept.show(value, std::move(make));
                 });
  } else {
    follow_value(std::make_shared<detail::Branch>(node, owner), std::move(when_),
                 std::move(then_), std::move(otherwise_),
                 [](detail::Branch& branch, bool, auto make) { branch.swap(std::move(make)); });
  }
  return node;
}

}  // namespace qor_pieces
