#pragma once
// Keys of the reactive runtime's nodes and owners. A key means something only on the thread whose
// runtime issued it.

#include "qor/arena.hpp"

namespace qor_reactive {

// Version 0 is the null observer on the observer stack.
using NodeKey = qor::GenKey<struct NodeKeyTag>;
using OwnerKey = qor::GenKey<struct OwnerKeyTag>;

// Parent of the root owner and of detached owners; never names a live owner.
inline constexpr OwnerKey kNullOwner{1, 0xFFFF'FFFF};
inline constexpr NodeKey kNullObserver{0, 0};

}  // namespace qor_reactive
