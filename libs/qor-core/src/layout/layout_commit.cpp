#include "layout/layout_commit.hpp"

#include "qor/function.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_reactive/batch.hpp"

namespace qor_core {
namespace {

struct LayoutCommitSlot {
  bool installed = false;
};

thread_local constinit qor::ThreadSlot<LayoutCommitSlot> layout_commit_slot{"layout commit"};

}  // namespace

void install_layout_commit() {
  LayoutCommitSlot& slot = layout_commit_slot.get();
  if (slot.installed) return;
  slot.installed = true;
  // Without a tree, or while a caller holds it, the layout waits for the next round.
  qor_reactive::add_turn_end_callback(qor::share_fn<void()>(
      [] { try_with_tree([](Tree& tree) { TreeLayout(tree).commit_layout(); }); }));
}

}  // namespace qor_core
