// Owner operations and disposal.

#include "qor_reactive/owner.hpp"

#include <exception>
#include <new>
#include <optional>
#include <vector>

#include "runtime_impl.hpp"

namespace qor_reactive {
namespace {

// Steps after the subtree is gone: free the owner and its nodes under one borrow, then run the
// node cleanups and the owner's cleanups with the runtime released.
void dispose_one(OwnerKey key, std::exception_ptr& first_panic) {
  DisposalRemains dead;  // destroyed last, outside the borrow
  std::vector<Cleanup> cleanups;
  {
    auto rt = runtime_mut();
    std::optional<RemovedOwner> removed = rt->remove_owner(key, dead);
    if (!removed) return;
    rt->dispose_owner_nodes(*removed, key, cleanups, dead);
    for (Cleanup& cleanup : removed->cleanups) cleanups.push_back(std::move(cleanup));
    // The freed record keeps the run list's buffer for the owner that reuses its slot.
    Owner& record = rt->owners.record_at(key.index);
    if (record.runs.capacity() < removed->runs.capacity()) {
      removed->runs.clear();
      record.runs.swap(removed->runs);
    }
  }
  for (Cleanup& cleanup : cleanups) {
    try {
      std::exchange(cleanup, nullptr)();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      if (!first_panic) first_panic = std::current_exception();
    }
  }
}

}  // namespace

OwnerKey root_owner() { return runtime_mut()->root_owner; }

OwnerKey current_owner() { return runtime_mut()->current_owner; }

void set_current_owner(OwnerKey key) { runtime_mut()->current_owner = key; }

OwnerKey create_child_owner() {
  auto rt = runtime_mut();
  return rt->insert_owner(rt->current_owner);
}

OwnerKey create_owner_under(OwnerKey parent) { return runtime_mut()->insert_owner(parent); }

OwnerKey create_detached_owner() { return runtime_mut()->insert_detached_owner(); }

bool owner_alive(OwnerKey key) { return runtime_mut()->owners.contains(key); }

void dispose_owner(OwnerKey key) {
  struct Frame {
    OwnerKey key;
    std::vector<OwnerKey> children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  {
    std::optional<std::vector<OwnerKey>> children = runtime_mut()->owner_children(key);
    if (!children) return;
    stack.push_back(Frame{key, std::move(*children)});
  }
  std::exception_ptr first_panic;
  // Depth first: a child's subtree is finished, cleanups included, before its next sibling's.
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      OwnerKey child = top.children[top.next++];
      std::optional<std::vector<OwnerKey>> grandchildren = runtime_mut()->owner_children(child);
      if (grandchildren) stack.push_back(Frame{child, std::move(*grandchildren)});
      continue;
    }
    OwnerKey finished = top.key;
    stack.pop_back();
    dispose_one(finished, first_panic);
  }
  if (first_panic) std::rethrow_exception(first_panic);
}

}  // namespace qor_reactive
