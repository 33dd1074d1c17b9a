// The order tree is a randomised search tree over positions: each slot carries a random
// priority that is never below its children's, which keeps the expected depth logarithmic
// whatever the order of the edits.
#include "record_order.hpp"

#include <algorithm>
#include <utility>

#include "qor/panic.hpp"

namespace qor_model {

std::uint32_t RecordOrder::next_priority() {
  // splitmix64
  std::uint64_t z = (seed_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

RecordOrder::Slot RecordOrder::take_slot(qor::AnyBox record) {
  Links links;
  links.priority = next_priority();
  if (!free_.empty()) {
    const Slot slot = free_.back();
    free_.pop_back();
    links_[slot] = links;
    records_[slot] = std::move(record);
    return slot;
  }
  if (links_.size() >= kNone) qor::panic("qor-model: a store holds at most {} records", kNone - 1);
  links_.push_back(links);
  records_.push_back(std::move(record));
  return static_cast<Slot>(links_.size() - 1);
}

void RecordOrder::pull(Slot slot) {
  Links& n = links_[slot];
  n.size = 1 + size_of(n.left) + size_of(n.right);
  if (n.left != kNone) links_[n.left].parent = slot;
  if (n.right != kNone) links_[n.right].parent = slot;
}

void RecordOrder::split(Slot tree, std::size_t count, Slot& before, Slot& after) {
  if (tree == kNone) {
    before = after = kNone;
    return;
  }
  Links& n = links_[tree];
  const std::size_t left = size_of(n.left);
  if (left < count) {
    Slot right = n.right;
    split(right, count - left - 1, right, after);
    links_[tree].right = right;
    before = tree;
  } else {
    Slot left_tree = n.left;
    split(left_tree, count, before, left_tree);
    links_[tree].left = left_tree;
    after = tree;
  }
  pull(tree);
}

RecordOrder::Slot RecordOrder::merge(Slot before, Slot after) {
  if (before == kNone) return after;
  if (after == kNone) return before;
  if (links_[before].priority > links_[after].priority) {
    const Slot right = merge(links_[before].right, after);
    links_[before].right = right;
    pull(before);
    return before;
  }
  const Slot left = merge(before, links_[after].left);
  links_[after].left = left;
  pull(after);
  return after;
}

void RecordOrder::link_at(Slot slot, std::size_t position) {
  Slot before = kNone;
  Slot after = kNone;
  split(root_, std::min(position, size()), before, after);
  root_ = merge(merge(before, slot), after);
  links_[root_].parent = kNone;
}

void RecordOrder::unlink(Slot slot) {
  Links& n = links_[slot];
  const Slot parent = n.parent;
  const Slot joined = merge(n.left, n.right);
  if (joined != kNone) links_[joined].parent = parent;
  if (parent == kNone) {
    root_ = joined;
  } else {
    Links& p = links_[parent];
    (p.left == slot ? p.left : p.right) = joined;
    for (Slot at = parent; at != kNone; at = links_[at].parent) --links_[at].size;
  }
  Links& cleared = links_[slot];
  cleared.left = cleared.right = cleared.parent = kNone;
  cleared.size = 1;
}

std::vector<qor::AnyBox> RecordOrder::assign(std::vector<qor::AnyBox> records) {
  std::vector<qor::AnyBox> old;
  old.reserve(size());
  for_each([&](Slot slot) { old.push_back(std::move(records_[slot])); });
  links_.clear();
  records_.clear();
  free_.clear();
  root_ = kNone;
  if (records.size() >= kNone) qor::panic("qor-model: a store holds at most {} records", kNone - 1);
  // A loaded store grows a little at most changes: room for that is made now, so that the first
  // record added after a load is not the one that moves every record to memory of its own.
  links_.reserve(records.size() + records.size() / 8);
  records_.reserve(records.size() + records.size() / 8);
  // Built in one pass: the rightmost path is kept on a stack, and each new slot takes the part
  // of it whose priorities are below its own as its left subtree.
  std::vector<Slot> spine;
  for (qor::AnyBox& record : records) {
    const Slot slot = take_slot(std::move(record));
    Slot last = kNone;
    while (!spine.empty() && links_[spine.back()].priority < links_[slot].priority) {
      last = spine.back();
      spine.pop_back();
    }
    links_[slot].left = last;
    if (!spine.empty()) links_[spine.back()].right = slot;
    spine.push_back(slot);
  }
  if (!spine.empty()) root_ = spine.front();
  // Counts bottom up: every slot after its children.
  std::vector<Slot> order;
  order.reserve(links_.size());
  if (root_ != kNone) order.push_back(root_);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Links& n = links_[order[i]];
    if (n.left != kNone) order.push_back(n.left);
    if (n.right != kNone) order.push_back(n.right);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) pull(*it);
  if (root_ != kNone) links_[root_].parent = kNone;
  return old;
}

RecordOrder::Slot RecordOrder::insert(std::size_t position, qor::AnyBox record) {
  const Slot slot = take_slot(std::move(record));
  link_at(slot, position);
  return slot;
}

qor::AnyBox RecordOrder::erase(Slot slot) {
  unlink(slot);
  free_.push_back(slot);
  return std::exchange(records_[slot], qor::AnyBox());
}

void RecordOrder::move(Slot slot, std::size_t to) {
  unlink(slot);
  link_at(slot, to);
}

RecordOrder::Slot RecordOrder::slot_at(std::size_t position) const {
  Slot at = root_;
  while (at != kNone) {
    const Links& n = links_[at];
    const std::size_t left = size_of(n.left);
    if (position < left) {
      at = n.left;
    } else if (position == left) {
      return at;
    } else {
      position -= left + 1;
      at = n.right;
    }
  }
  qor::panic("qor-model: no record at position {}", position);
}

std::size_t RecordOrder::position_of(Slot slot) const {
  std::size_t position = size_of(links_[slot].left);
  for (Slot at = slot, up = links_[slot].parent; up != kNone; at = up, up = links_[up].parent) {
    if (links_[up].right == at) position += size_of(links_[up].left) + 1;
  }
  return position;
}

}  // namespace qor_model
