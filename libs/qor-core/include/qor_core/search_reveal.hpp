#pragma once
// What brings a window's search field forward while the pane it belongs to is hidden, as a
// stacked navigation view hides its list's field under the page in front. The find command asks
// before it gives the field the focus. Main thread.

#include <cstdint>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

// Brings the field's pane forward when it is hidden; answers whether it did anything.
using SearchReveal = qor::SharedFn<bool()>;

// Registers `reveal` for `window`; the number removes it again. Removing an unknown number does
// nothing.
std::uint64_t add_search_reveal(NodeId window, SearchReveal reveal);
void remove_search_reveal(std::uint64_t number);
// Asks the active window's reveals, newest first, until one brings its field forward; false when
// none did. The window's bar follows once the effects have run.
bool reveal_window_search();

}  // namespace qor_core
