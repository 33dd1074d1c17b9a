#pragma once
// Owners: the lifetime scopes of reactive state. Disposing an owner disposes its whole subtree
// with every node in it and runs the cleanups in a fixed order.

#include "qor_reactive/keys.hpp"

namespace qor_reactive {

OwnerKey root_owner();
OwnerKey current_owner();
// No liveness check; callers restore the previous key themselves (see with_owner).
void set_current_owner(OwnerKey key);
// A child of the current owner.
OwnerKey create_child_owner();
// A child of `parent`; level 1 and in no child list when `parent` is gone.
OwnerKey create_owner_under(OwnerKey parent);
// An owner in no tree: null parent, level 0.
OwnerKey create_detached_owner();
// False for the null key and for every disposed owner.
bool owner_alive(OwnerKey key);

// Disposes `key` and its subtree: each child completely (depth first, creation order), then the
// owner's own nodes, then their cleanups, then the owner's cleanups. A stale key does nothing.
// Every cleanup runs even when an earlier one panics; the first panic is rethrown at the end.
void dispose_owner(OwnerKey key);

}  // namespace qor_reactive
