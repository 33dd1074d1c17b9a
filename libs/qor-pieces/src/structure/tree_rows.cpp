/*
 * Indexes a list of keyed rows with optional parents and answers questions about the resulting
 * tree. TreeIndex::build produces the source order, an entry per key and the child lists, and the
 * TreeRowsBase methods read these under a short borrow and return copies. The free functions walk
 * the tree only through those methods, so they hold no borrow between steps. Parent links can form
 * loops, so each walk limits itself: flattening tracks its current path, tree_depth counts against
 * the number of rows, and tree_ancestors remembers the keys it has met.
 */
#include "qor_pieces/structure/tree_rows.hpp"

#include <algorithm>
#include <limits>

namespace qor_pieces {
namespace {

constexpr std::uint16_t kDeepest = std::numeric_limits<std::uint16_t>::max();

// The keys on the walk's current path. Paths are short, so a scan answers; a long one also
// keeps a set, so a deep chain does not cost its length at every row.
class PathKeys {
 public:
  // The key must not be on the path already, because pop erases it from the set by value and would
  // lose the earlier one too. flatten_tree checks contains before it pushes.
  void push(std::uint64_t key) {
    stack_.push_back(key);
    // The 17th key copies the whole stack, itself included, into the set; from the 18th on only
    // the new key is added.
    if (stack_.size() == kScanned + 1) {
      set_.insert(stack_.begin(), stack_.end());
    } else if (stack_.size() > kScanned + 1) {
      set_.insert(key);
    }
  }
  void pop() {
    if (stack_.size() > kScanned) set_.erase(stack_.back());
    stack_.pop_back();
    // Back at 16 keys the set is emptied, so the next crossing fills it afresh from the stack.
    if (stack_.size() <= kScanned) set_.clear();
  }
  bool contains(std::uint64_t key) const {
    if (stack_.size() > kScanned) return set_.contains(key);
    return std::find(stack_.begin(), stack_.end(), key) != stack_.end();
  }

 private:
  static constexpr std::size_t kScanned = 16;
  std::vector<std::uint64_t> stack_;
  std::unordered_set<std::uint64_t> set_;
};

}  // namespace

// `parents` runs parallel to `keys` and must be at least as long. Two passes are needed because a
// parent may come later in the list than its child, and the second pass has to know every key.
TreeIndex TreeIndex::build(const std::vector<std::uint64_t>& keys,
                           const std::vector<std::optional<std::uint64_t>>& parents,
                           std::vector<TreeLink>* links) {
  if (links != nullptr) links->reserve(keys.size());
  TreeIndex index;
  index.order = keys;
  index.entries.reserve(keys.size());
  // Entries stay where they are as the map grows, so the second pass reaches each row's entry
  // without hashing its key again.
  std::vector<Entry*> slots;
  slots.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    Entry& entry = index.entries[keys[k]];
    entry.position = k;
    slots.push_back(&entry);
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::optional<std::uint64_t> parent = parents[k];
    // A parent that names no row of this generation makes a root.
    if (parent && !index.entries.contains(*parent)) parent.reset();
    slots[k]->parent = parent;
    if (links != nullptr) links->emplace_back(keys[k], parent);
    // Appending in key order keeps siblings in source order. Keys {5, 9, 7} with parents {none, 5,
    // 8} give the roots {5, 7} and the children {9} under 5, as 8 names no row. Loops pass
    // through: keys {1, 2} with parents {2, 1} leave no root at all.
    index.children[parent].push_back(keys[k]);
  }
  return index;
}

// Without a parent this counts the roots. A leaf and a key that is not in the tree both give 0.
std::size_t TreeRowsBase::child_count(std::optional<std::uint64_t> parent) const {
  auto index = index_.borrow();
  auto found = index->children.find(parent);
  return found == index->children.end() ? 0 : found->second.size();
}

// Out of range gives 0 instead of failing, so the answer names a row only for a position below
// child_count of the same parent.
std::uint64_t TreeRowsBase::child_at(std::optional<std::uint64_t> parent,
                                     std::size_t position) const {
  auto index = index_.borrow();
  auto found = index->children.find(parent);
  if (found == index->children.end() || position >= found->second.size()) return 0;
  return found->second[position];
}

std::vector<std::uint64_t> TreeRowsBase::children(std::optional<std::uint64_t> parent) const {
  auto index = index_.borrow();
  auto found = index->children.find(parent);
  if (found == index->children.end()) return {};
  return found->second;
}

// Keeps apart a key that is not in the tree (absent) and a row without a parent (root); the upward
// walks stop at either.
TreeParent TreeRowsBase::parent_of(std::uint64_t key) const {
  auto index = index_.borrow();
  auto found = index->entries.find(key);
  if (found == index->entries.end()) return TreeParent::absent();
  const std::optional<std::uint64_t>& parent = found->second.parent;
  return parent ? TreeParent::child_of(*parent) : TreeParent::root();
}

bool TreeRowsBase::contains(std::uint64_t key) const {
  return index_.borrow()->entries.contains(key);
}

std::size_t TreeRowsBase::row_count() const { return index_.borrow()->order.size(); }

std::vector<std::uint64_t> TreeRowsBase::order() const { return index_.borrow()->order; }

std::optional<std::size_t> TreeRowsBase::position_of(std::uint64_t key) const {
  auto index = index_.borrow();
  auto found = index->entries.find(key);
  if (found == index->entries.end()) return std::nullopt;
  return found->second.position;
}

// Walks depth first with a stack of its own instead of recursion. A row is written before the
// visitor is asked, so a false answer keeps the row and skips what is under it. If 1 holds 2 and
// 3, and 2 holds 4, refusing 2 gives 1, 2, 3 at depths 0, 1, 1.
void flatten_tree(const TreeRowsBase& rows, std::optional<std::uint64_t> parent,
                  std::uint16_t depth, const TreeVisitor& visitor, std::vector<FlatTreeRow>& out) {
  // Each level walks a copy of its children, so the visitor runs with no borrow of the index.
  struct Level {
    std::vector<std::uint64_t> children;
    std::size_t next = 0;
    std::uint16_t depth = 0;
  };
  PathKeys path;
  // The starting parent is not written out, but it belongs to the path, so a loop that leads back
  // to it ends there.
  if (parent) path.push(*parent);
  std::vector<Level> levels;
  levels.push_back({rows.children(parent), 0, depth});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.children.size()) {
      levels.pop_back();
      if (!levels.empty()) path.pop();
      continue;
    }
    // The cursor moves on now because pushing a level further down may reallocate the vector and
    // leave `level` dangling.
    const std::uint64_t child = level.children[level.next++];
    if (path.contains(child)) continue;
    const std::uint16_t at = level.depth;
    out.push_back({child, at});
    // Descending from depth 65535 would wrap the 16-bit depth to 0, so the walk goes no deeper.
    if (!visitor(child, at) || at == kDeepest) continue;
    std::vector<std::uint64_t> children = rows.children(child);
    if (children.empty()) continue;
    path.push(child);
    levels.push_back({std::move(children), 0, static_cast<std::uint16_t>(at + 1)});
  }
}

// A root and a key that is not in the tree both give 0. A key whose parents loop gives the row
// count, which is 2 in a loop of two rows.
std::size_t tree_depth(const TreeRowsBase& rows, std::uint64_t key) {
  // A tree of n rows is at most n - 1 deep; a walk that goes further is going round a loop.
  const std::size_t bound = rows.row_count();
  std::size_t steps = 0;
  std::uint64_t at = key;
  while (steps < bound) {
    const TreeParent parent = rows.parent_of(at);
    if (parent.kind != TreeParent::Kind::Child) break;
    at = parent.parent;
    ++steps;
  }
  return steps;
}

// Nearest ancestor first: for 3 under 2 under 1 the answer for 3 is {2, 1}. The key itself counts
// as seen, so a row that is its own parent is reported as looped with no ancestors.
std::vector<std::uint64_t> tree_ancestors(const TreeRowsBase& rows, std::uint64_t key,
                                          bool* looped) {
  std::vector<std::uint64_t> ancestors;
  std::unordered_set<std::uint64_t> seen{key};
  if (looped != nullptr) *looped = false;
  std::uint64_t at = key;
  for (;;) {
    const TreeParent parent = rows.parent_of(at);
    if (parent.kind != TreeParent::Kind::Child) break;
    if (!seen.insert(parent.parent).second) {
      if (looped != nullptr) *looped = true;
      break;
    }
    ancestors.push_back(parent.parent);
    at = parent.parent;
  }
  return ancestors;
}

// Depths are worked out once per key before sorting, and the stable sort keeps keys of equal depth
// in the order given.
std::vector<std::uint64_t> parents_first(const TreeRowsBase& rows,
                                         std::vector<std::uint64_t> keys) {
  std::vector<std::pair<std::size_t, std::uint64_t>> by_depth;
  by_depth.reserve(keys.size());
  for (std::uint64_t key : keys) by_depth.emplace_back(tree_depth(rows, key), key);
  std::stable_sort(by_depth.begin(), by_depth.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = by_depth[i].second;
  return keys;
}

}  // namespace qor_pieces
