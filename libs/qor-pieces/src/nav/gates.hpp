#pragma once
// A gate is the two-way flag that holds a detail page open over its list: the split view's
// content-list gate and a page host's gate read and close the same way.

#include "qor_reactive/binding.hpp"

namespace qor_pieces {

// A gate whose binding is gone reads closed. Tracked: call it inside `untracked` when the read
// must not subscribe.
bool gate_open(const qor_reactive::Binding<bool>& gate);

// Writes false through the gate's source, fetched untracked; a gate whose binding is gone is
// left alone.
void close_gate(const qor_reactive::Binding<bool>& gate);

}  // namespace qor_pieces
