#include "qor_pieces/structure/show.hpp"

#include <cstdint>
#include <memory>

#include "branch.hpp"
#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr std::uint8_t kNotRun = 2;

// The builder for `value`; none when false and no otherwise builder is given.
qor::UniqueFunction<qor_core::AnyPiece()> branch_for(
    bool value, const Show::Builder& then, const std::optional<Show::Builder>& otherwise) {
  const Show::Builder* builder = value ? &then : (otherwise ? &*otherwise : nullptr);
  if (builder == nullptr) return nullptr;
  return [b = *builder] { return (*b)(); };
}

}  // namespace

qor_core::NodeId Show::build(qor_core::NodeId parent) && {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  const qor_core::NodeId node = detail::add_branch_node(parent);
  auto branch = std::make_shared<detail::Branch>(node, qor_reactive::current_owner());
  const bool initial = qor_reactive::untracked([&] { return (*when_)(); });
  if (qor_core::with_tree([&](qor_core::Tree& tree) { return tree.contains(node); }))
    branch->swap(branch_for(initial, then_, otherwise_));

  auto previous = std::make_shared<qor::BorrowCell<std::uint8_t>>(kNotRun);
  qor_reactive::Effect::create(
      [when = std::move(when_), then = std::move(then_), otherwise = std::move(otherwise_),
       branch = std::move(branch), previous = std::move(previous)] {
        const bool value = (*when)();
        const std::uint8_t old = std::exchange(*previous->borrow_mut(), value ? 1 : 0);
        if (old == kNotRun) return;
        qor_reactive::untracked([&] {
          if ((old == 1) == value) return;
          if (qor_core::with_tree(
                  [&](qor_core::Tree& tree) { return tree.contains(branch->node()); })) {
            branch->swap(branch_for(value, then, otherwise));
          }
        });
      },
      kCreatedAt);
  return node;
}

}  // namespace qor_pieces
