// What a tree answers about its rows, the same for the native and the flattened rendering.
#include <algorithm>
#include <utility>

#include "qor/hash.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_views.hpp"
#include "structure/tree_shared.hpp"

namespace qor_pieces::detail {
namespace {

// The row height the tree estimates for rows it measures.
constexpr double kMeasuredRowEstimate = 44.0;

}  // namespace

// The `expandable` closure, when set, decides alone: a row with children can then be a leaf, and a
// childless row can carry an expander. Without it, having at least one child is the test. A key
// without text can't be put to the closure and counts as not expandable.
bool can_expand(const TreeShared& tree, std::uint64_t key) {
  if (tree.options.expandable) {
    const std::optional<std::string> text = tree.rows->key_text(key);
    return text && (**tree.options.expandable)(*text);
  }
  return tree.rows->child_count(key) > 0;
}

// Worked out anew on each call, so a root row can become a header when it gains its first child,
// unless `expandable` says otherwise.
bool is_section_header(const TreeShared& tree, std::uint64_t key) {
  return tree.options.sections && tree.rows->parent_of(key).kind == TreeParent::Kind::Root &&
         can_expand(tree, key);
}

std::string label_text(const TreeShared& tree, std::uint64_t key) {
  if (!tree.options.label) return {};
  const std::optional<std::string> text = tree.rows->key_text(key);
  return text ? (**tree.options.label)(*text) : std::string();
}

std::optional<std::uint64_t> find_by_label(const TreeShared& tree, const std::string& text) {
  // Scripts name rows by key text; a label is only the fallback, and a tree may have none.
  const std::vector<std::uint64_t> order = tree.rows->order();
  // Two full passes, so a key text match late in the order beats a label match early in it. With
  // row "a" labelled "b" followed by row "b", asking for "b" gives the second row. Among equal
  // labels the first row in the order wins.
  for (std::uint64_t key : order) {
    if (tree.rows->key_text(key) == text) return key;
  }
  if (!tree.options.label) return std::nullopt;
  for (std::uint64_t key : order) {
    const std::optional<std::string> key_text = tree.rows->key_text(key);
    if (key_text && (**tree.options.label)(*key_text) == text) return key;
  }
  return std::nullopt;
}

// The result keeps the order of `keys` but can be shorter: section headers and keys without text
// are dropped.
std::vector<std::string> selection_texts(const TreeShared& tree,
                                         const std::vector<std::uint64_t>& keys) {
  std::vector<std::string> texts;
  for (std::uint64_t key : keys) {
    if (is_section_header(tree, key)) continue;
    if (std::optional<std::string> text = tree.rows->key_text(key))
      texts.push_back(std::move(*text));
  }
  return texts;
}

// True means refused. The structural checks run before the user's guard, so the guard sees just
// moves that the tree could carry out. No parent means the root level, where there is nothing
// structural to check beyond the row having a text.
bool move_refused(const TreeShared& tree, std::uint64_t key, std::optional<std::uint64_t> parent,
                  std::optional<std::size_t> position) {
  const std::optional<std::string> text = tree.rows->key_text(key);
  if (!text) return true;
  std::optional<std::string> parent_text;
  if (parent) {
    if (*parent == key || !can_expand(tree, *parent)) return true;
    // Under its own descendant the row would leave the tree; a parent chain that loops has no
    // place to put it either.
    bool looped = false;
    // With A over B over C, moving A under C finds A among the ancestors of C and is refused. The
    // case of a row moved under itself was settled above.
    const std::vector<std::uint64_t> ancestors = tree_ancestors(*tree.rows, *parent, &looped);
    if (looped || std::find(ancestors.begin(), ancestors.end(), key) != ancestors.end()) {
      return true;
    }
    // The guard takes an empty parent text as the root level, so a parent without text must be
    // refused here instead of being passed on.
    parent_text = tree.rows->key_text(*parent);
    if (!parent_text) return true;
  }
  if (!tree.options.move_guard) return false;
  std::optional<std::uint64_t> index;
  if (position) index = static_cast<std::uint64_t>(*position);
  return (**tree.options.move_guard)(*text, parent_text, index);
}

// Both closures hold the shared tree by value and so keep it alive. They read `tree->node` and the
// rows when called, so the node has to be stored before the first move.
qor_core::TreeSource::Moves tree_moves(const SharedTree& tree) {
  using Parent = std::optional<std::uint64_t>;
  using Position = std::optional<std::size_t>;
  qor_core::TreeSource::Moves moves;
  moves.guard = qor::share_fn<bool(std::uint64_t, Parent, Position)>(
      [tree](std::uint64_t key, Parent parent, Position position) {
        return move_refused(*tree, key, parent, position);
      });
  // Callers ask the guard first. The rows change in `on_move`, which the node handler calls
  // for the posted event.
  moves.mover = qor::share_fn<void(std::uint64_t, Parent, Position)>(
      [tree](std::uint64_t key, Parent parent, Position position) {
        std::optional<std::uint64_t> before;
        if (position) before = static_cast<std::uint64_t>(*position);
        // The event's fields are in the order parent, before, row, unlike the closure's key,
        // parent, position.
        qor_core::dispatch_event(tree->node.bits(),
                                 qor_core::TreeEvent::TreeRowMoved{parent, before, key});
      });
  return moves;
}

void tell_move(const TreeShared& tree, const qor_core::TreeEvent::TreeRowMoved& move) {
  if (!tree.options.on_move) return;
  const std::optional<std::string> text = tree.rows->key_text(move.row);
  if (!text) return;
  std::optional<std::string> parent_text;
  if (move.parent) parent_text = tree.rows->key_text(*move.parent);
  (**tree.options.on_move)(*text, parent_text, move.before);
}

// Fills in the answers that don't depend on the rendering. The closures ask the live rows on every
// call and keep no snapshot.
qor_core::TreeSource describe_tree(const SharedTree& tree) {
  using Parent = std::optional<std::uint64_t>;
  qor_core::TreeSource source;
  const RowHeight height = tree->options.row_height;
  source.measure_rows = height.fixed ? 0 : 1;
  // A fixed height is raised to at least 1.0, so 0 becomes 1.0 and 24 stays 24. For measured rows
  // the value is just the estimate.
  source.row_height = height.fixed ? std::max(1.0, height.height) : kMeasuredRowEstimate;
  source.child_count = qor::share_fn<std::size_t(Parent)>(
      [tree](Parent parent) { return tree->rows->child_count(parent); });
  source.child_at = qor::share_fn<std::uint64_t(Parent, std::size_t)>(
      [tree](Parent parent, std::size_t index) { return tree->rows->child_at(parent, index); });
  source.has_children = qor::share_fn<bool(std::uint64_t)>(
      [tree](std::uint64_t key) { return can_expand(*tree, key); });
  source.is_header = qor::share_fn<bool(std::uint64_t)>(
      [tree](std::uint64_t key) { return is_section_header(*tree, key); });
  source.row_by_label = qor::share_fn<std::optional<std::uint64_t>(const std::string&)>(
      [tree](const std::string& text) { return find_by_label(*tree, text); });
  if (tree->options.movable) source.moves = tree_moves(tree);
  return source;
}

void send_tree_expanded(qor_core::NodeId node, std::uint64_t key, bool expanded) {
  qor_core::with_tree([&](qor_core::Tree& t) {
    qor_core::TreeViews(t).set_tree_row_expanded(node, key, expanded);
  });
}

}  // namespace qor_pieces::detail
