#pragma once
// The layout commit at the end of every reactive drain round.

namespace qor_core {

// Registers, once per thread, the persistent turn-end callback that commits the tree's layout
// after every drain round. A round that asked for no layout costs a flag test.
void install_layout_commit();

}  // namespace qor_core
