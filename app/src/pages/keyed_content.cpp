/*
 * Keeps one pass-through node in the tree and swaps what is under it when a tracked key takes a
 * new value. `build` shows the content of the first key at once, then an effect re-reads the key
 * and hands a changed one to `Content::show`, which tears down the old content before building the
 * new. The effect's closure holds the `Content` and the last key, so both live as long as it does.
 */
#include "pages/keyed_content.hpp"

#include <memory>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qorapp::pages {
namespace {

class Content {
 public:
  Content(qor_core::NodeId node, qor_reactive::OwnerKey parent_owner)
      : node_(node), parent_owner_(parent_owner) {}

  void show(const KeyedContent::MakeFn& make, KeyedContent::Key key) {
    std::optional<qor_reactive::OwnerKey> old = std::exchange(*current_.borrow_mut(), std::nullopt);
    if (old) {
      // The old content stops before its nodes go.
      qor_reactive::dispose_owner(*old);
      qor_core::clear_children(node_);
    }
    // Created under the owner that built the node, not under whichever effect run called `show`,
    // so the content's lifetime ends only by the next change or with that parent.
    const qor_reactive::OwnerKey owner =
        qor_reactive::with_owner(parent_owner_, [] { return qor_reactive::create_child_owner(); });
    // Kept before the build, so a build that panics is still torn down by the next change.
    *current_.borrow_mut() = owner;
    qor_reactive::with_owner(owner, [&] { qor_core::build_any((*make)(key), node_); });
  }
  bool on_screen() const {
    return qor_core::with_tree([&](qor_core::Tree& tree) { return tree.contains(node_); });
  }

 private:
  qor_core::NodeId node_;
  qor_reactive::OwnerKey parent_owner_;
  qor::BorrowCell<std::optional<qor_reactive::OwnerKey>> current_;
};

}  // namespace

qor_core::NodeId KeyedContent::build(qor_core::NodeId parent) && {
  qor_core::LayoutHints hints;
  hints.transparent = true;
  const qor_core::NodeId node = qor_core::add_layout_node(
      parent, std::make_shared<const qor_core::FirstChildLayout>(), hints, 0);
  auto content = std::make_shared<Content>(node, qor_reactive::current_owner());
  const Key initial = qor_reactive::untracked([&] { return (*key_)(); });
  if (content->on_screen()) content->show(make_, initial);

  auto shown = std::make_shared<qor::BorrowCell<Key>>(initial);
  qor_reactive::Effect::create([key = std::move(key_), make = std::move(make_),
                                content = std::move(content), shown = std::move(shown)] {
    const Key value = (*key)();
    // The key already built for compares equal on the first run, so nothing is built twice: keys
    // 3, 3, 5 rebuild only at 5.
    if (std::exchange(*shown->borrow_mut(), value) == value) return;
    // Signals that `make` reads while building must not become dependencies of this effect.
    qor_reactive::untracked([&] {
      if (content->on_screen()) content->show(make, value);
    });
  });
  return node;
}

}  // namespace qorapp::pages
