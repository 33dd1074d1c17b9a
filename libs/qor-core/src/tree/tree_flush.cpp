// The flush of pending tree work.
#include "qor_core/tree_access.hpp"

namespace qor_core {

// flush_tree_work
void flush_tree_work() {}

}  // namespace qor_core
