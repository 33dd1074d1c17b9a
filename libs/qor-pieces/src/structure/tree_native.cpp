// The natively built tree: one "qor.tree" node, its node handler, and the tree source
// description through which the native view asks for rows, cells and accessories.
#include <utility>

#include "qor/panic.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "structure/tree_shared.hpp"
#include "structure/tree_sync.hpp"

namespace qor_pieces::detail {
namespace {

// A realised cell: shows another row by rebinding its signals and renaming its node.
class TreeCell final : public qor_core::RowHandle {
 public:
  TreeCell(SharedTree tree, qor_core::NodeId node, RowRefresh refresh)
      : tree_(std::move(tree)), node_(node), refresh_(std::move(refresh)) {}
  // The refresh goes first, so the row's signals already show the new key when the node takes its
  // element id. A key with no text in the tree leaves the old element id in place, because
  // set_row_element_id returns early.
  void rebind(std::uint64_t key) override {
    (*refresh_)(key);
    set_row_element_id(*tree_, node_, key);
  }

 private:
  SharedTree tree_;
  qor_core::NodeId node_;
  RowRefresh refresh_;
};

// The cell of a key that is not in the tree: nothing to show, nothing to rebind.
class EmptyTreeCell final : public qor_core::RowHandle {
 public:
  void rebind(std::uint64_t) override {}
};

// Each call makes a child owner and runs the row maker inside it, so the effects of one cell end
// together when that owner is disposed. On success the owner travels out in the BuiltRow, and
// whoever receives it has to end it.
qor::SharedFn<qor_core::BuiltRow(std::uint64_t, qor_core::NodeId)> cell_builder(
    SharedTree tree, TreeRowMaker make_row) {
  return qor::share_fn<qor_core::BuiltRow(std::uint64_t, qor_core::NodeId)>(
      [tree = std::move(tree), make_row = std::move(make_row)](std::uint64_t key,
                                                               qor_core::NodeId cell) {
        const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
        try {
          return qor_reactive::with_owner(owner, [&]() -> qor_core::BuiltRow {
            std::optional<TreeRowContent> content = (*make_row)(key);
            // Even an empty cell hands back its owner, since the row maker has already run under
            // it and may have registered something there.
            if (!content) return {owner, std::make_shared<EmptyTreeCell>()};
            const qor_core::NodeId node = qor_core::build_any(std::move(content->piece), cell);
            set_row_element_id(*tree, node, key);
            return {owner, std::make_shared<TreeCell>(tree, node, std::move(content->refresh))};
          });
        } catch (...) {
          // Nobody gets the owner of a cell that failed to build, so its effects go with it.
          qor_reactive::dispose_owner(owner);
          throw;
        }
      });
}

// At most one accessory owner is alive: each request ends the previous one first.
using AccessorySlot = std::shared_ptr<qor::BorrowCell<std::optional<qor_reactive::OwnerKey>>>;

// The exchange empties the slot in a statement of its own, so the mutable borrow is over before
// dispose_owner runs cleanups that could reach the slot again. An empty slot makes this a no-op,
// so it can be called repeatedly.
void dispose_slot(const AccessorySlot& slot) {
  std::optional<qor_reactive::OwnerKey> owner = std::exchange(*slot->borrow_mut(), std::nullopt);
  if (owner) qor_reactive::dispose_owner(*owner);
}

qor::SharedFn<std::vector<qor_core::MenuItem>(std::uint64_t)> accessory_builder(
    SharedTree tree, AccessorySlot slot) {
  return qor::share_fn<std::vector<qor_core::MenuItem>(std::uint64_t)>(
      [tree = std::move(tree), slot = std::move(slot)](std::uint64_t key) {
        const std::optional<std::string> text = tree->rows->key_text(key);
        // A key that is not in the tree returns before the slot is touched, so the owner of the
        // previous request stays alive.
        if (!text) return std::vector<qor_core::MenuItem>();
        dispose_slot(slot);
        // The slot records the owner before the entries are converted. If the accessory callback
        // throws, the next request or the final cleanup still finds that owner and disposes it.
        const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
        *slot->borrow_mut() = owner;
        // The accessory option is dereferenced without a check, so this builder may be installed
        // only when the option is set, as build_native_tree does.
        return qor_reactive::with_owner(
            owner, [&] { return convert_menu_entries_scoped((**tree->options.accessory)(*text)); });
      });
}

// A user's expansion: the binding, or the expanded-key set and the native row, then
// `on_expand`; nothing when the row already is as the event says.
void expansion_changed(TreeShared& tree, std::uint64_t key, bool expanded) {
  const std::optional<std::string> text = tree.rows->key_text(key);
  if (!text) return;
  if (tree.options.expanded) {
    KeyTextSet texts = tree.options.expanded->get_untracked();
    // Returning here also skips `on_expand`, so an event that merely repeats a state the binding
    // already holds is not reported to the user as a new expansion.
    if (texts.contains(*text) == expanded) return;
    if (expanded) {
      texts.insert(*text);
    } else {
      texts.erase(*text);
    }
    // The expansion effect tells the native tree.
    tree.options.expanded->set(std::move(texts));
  } else {
    {
      // The inner block ends the mutable borrow before the native command and `on_expand` run.
      // Either could lead back to code that borrows the set, such as the is_expanded callback.
      auto keys = tree.expanded_keys.borrow_mut();
      if (keys->contains(key) == expanded) return;
      if (expanded) {
        keys->insert(key);
      } else {
        keys->erase(key);
      }
    }
    send_tree_expanded(tree.node, key, expanded);
  }
  // The callback comes last, so it sees the binding or the set already changed.
  if (tree.options.on_expand) (**tree.options.on_expand)(*text, expanded);
}

}  // namespace

void set_row_element_id(const TreeShared& tree, qor_core::NodeId node, std::uint64_t key) {
  if (!tree.options.row_id) return;
  const std::optional<std::string> text = tree.rows->key_text(key);
  if (!text) return;
  // The user's function runs before with_tree is entered, so it may use the tree itself without
  // nesting one tree call in another.
  std::string id = (**tree.options.row_id)(*text).text;
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeElementIds(t).set_element_id(node, std::move(id)); });
}

bool native_tree_supported(const TreeOptions& options) {
  // Flat sections need no more than the plain tree capability: `sections` alone asks for
  // TreeSections, while `sections` with `flat_sections` asks for Tree.
  const qor_core::Cap asked = options.sections && !options.flat_sections
                                  ? qor_core::Cap::TreeSections
                                  : qor_core::Cap::Tree;
  return qor_core::with_tree([&](qor_core::Tree& t) {
           return t.backend().capability_support(asked);
         }) == qor_core::SupportLevel::Supported;
}

// In the two tagged props, tag 0 means the value is meant as given and tag 1 means it is not fixed
// or not set. An absent indent therefore sends tag 1 with 0.0 as a filler.
qor_core::NodeId add_tree_node(qor_core::NodeId parent, const TreeOptions& options) {
  qor_core::TreeProps props;
  props.row_height.tag = options.row_height.fixed ? 0 : 1;
  props.row_height.value = options.row_height.height;
  props.indent.tag = options.indent ? 0 : 1;
  props.indent.value = options.indent.value_or(0.0);
  props.sections = options.sections ? 1 : 0;
  // The conditional binds looser than `||`, so either a selection binding or an `on_select`
  // callback alone makes the rows selectable.
  props.selectable = options.selected || options.on_select ? 1 : 0;
  props.flat_sections = options.flat_sections ? 1 : 0;
  props.movable = options.movable ? 1 : 0;
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  hints.fill_height = true;
  return qor_core::add_native_node(parent, qor_core::kTreeViewKind, props, hints);
}

void panic_tree_built_twice() { qor::panic("TreePiece built once"); }

// The order matters: the source is bound before push_native_state reloads the view from it, and
// the push comes before start_native_sync, whose effects skip their first run because the state
// has already been sent.
qor_core::NodeId build_native_tree(qor_core::NodeId node, TreeOptions options,
                                   std::shared_ptr<TreeRowsBase> rows, TreeRowMaker make_row) {
  auto tree = std::make_shared<TreeShared>(std::move(options), std::move(rows));
  tree->node = node;

  // The handler and the source callbacks each hold the shared pointer, so the state outlives this
  // function for as long as one of them does.
  qor_core::add_node_handler(node, [tree](const qor_core::TreeEvent& event) {
    using E = qor_core::TreeEvent;
    if (const auto* selection = event.get_if<E::SelectionChanged>()) {
      if (tree->options.on_select) {
        (**tree->options.on_select)(selection_texts(*tree, selection->positions));
      }
    } else if (const auto* move = event.get_if<E::TreeRowMoved>()) {
      tell_move(*tree, *move);
    } else if (const auto* expansion = event.get_if<E::RowExpanded>()) {
      expansion_changed(*tree, expansion->row, expansion->expanded);
    }
  });

  qor_core::TreeSource source = describe_tree(tree);
  // Answers come from the expanded-key set even when there is a binding; the pushes in
  // tree_sync.cpp write the binding's keys into that set.
  source.is_expanded = qor::share_fn<bool(std::uint64_t)>(
      [tree](std::uint64_t key) { return tree->expanded_keys.borrow()->contains(key); });
  source.build_row = cell_builder(tree, std::move(make_row));
  source.label_text = qor::share_fn<std::string(std::uint64_t)>(
      [tree](std::uint64_t key) { return label_text(*tree, key); });
  if (tree->options.accessory) {
    auto slot =
        std::make_shared<qor::BorrowCell<std::optional<qor_reactive::OwnerKey>>>(std::nullopt);
    // The last accessory owner has no later request to end it, so the cleanup of the scope that
    // builds the tree does. Both closures share one slot.
    qor_reactive::on_cleanup([slot] { dispose_slot(slot); });
    source.accessory = accessory_builder(tree, slot);
  }
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeViews(t).bind_tree(node, std::move(source)); });

  push_native_state(tree);
  start_native_sync(tree);
  return node;
}

}  // namespace qor_pieces::detail
