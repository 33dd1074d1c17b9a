/*
 * Turns a stack's path into pages. A sync keeps the pages that match the start of the new path,
 * removes the others from the newest down, builds the missing ones upward and then sets the depth
 * signal that the page predicates compare against. Page record, back handler and container patch
 * go together: a push adds all three, and a removal takes them back, leaving out the pop patch if
 * the native view has already made it.
 */
#include <utility>

#include "nav/build_in_scopes.hpp"
#include "nav/nav_stack_state.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_pieces {
namespace {

using qor_core::NavPatch;

// Window-scope kind of stack pages.

void send_page_change(qor_core::NodeId host, NavPatch::Change change) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(host, NavPatch{std::move(change)}, false);
  });
}

// A page the native view already popped is not popped again.
void pop_unless_popped(const NavStackState& stack) {
  {
    // The count names no page: each native pop pays for one removal, whichever page is on top by
    // then.
    auto pops = stack.native_pops->borrow_mut();
    if (*pops > 0) {
      --*pops;
      return;
    }
  }
  send_page_change(stack.scope.host, NavPatch::Pop{});
}

// Moves the newest record out and ends the borrow before returning, so the caller can dispose
// owners and patch the tree while the page list is free for others to borrow.
std::optional<PageRecord> take_top(const NavStackState& stack) {
  auto pages = stack.pages->borrow_mut();
  if (pages->empty()) return std::nullopt;
  PageRecord top = std::move(pages->back());
  pages->pop_back();
  return top;
}

void remove_page(const NavStackState& stack, const PageRecord& record) {
  // Takes the newest handler off the scope's list, whoever pushed it, so pages must be removed
  // from the top down to stay paired with their handlers.
  const BackHandler dropped = pop_back_handler(stack.scope.back_handlers);
  stack.scope.page_sizes->borrow_mut()->erase(record.page);
  qor_core::detach_and_relayout(record.page);
}

// Shown while the window scope around the stack holds and the stack is `depth` pages deep.
qor_core::ScopeHandle page_predicate(const NavStackState& stack, std::uint64_t depth) {
  // Tests for equality so that only the top page matches. With the path {a, b}, a's page was given
  // 1 and b's page 2, the index plus one because the root is depth 0; at depth 2 only b's
  // predicate holds.
  return qor::share_fn<bool()>([outer = stack.outer, signal = stack.depth, depth] {
    if (outer && !(*outer)()) return false;
    return signal.try_with([&](std::uint64_t now) { return now == depth; }).value_or(false);
  });
}

class EmptyStackPage {
 public:
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return qor_core::add_layout_node(parent, std::make_shared<const qor_core::FirstChildLayout>(),
                                     {}, 0);
  }
};

void push_page(const NavStackState& stack, const StackKey& key, std::uint64_t position) {
  const std::string title = (*stack.keys.title)(key);
  const qor_core::NodeId page =
      NavPage::build(stack.scope.host, {.title = title, .role = qor_core::NavPageRole::SectionPage},
                     stack.scope.page_sizes);
  // The content's owner hangs under the owner of the stack's build, not under the effect that is
  // running, so a page that stays in the path keeps its content when the sync runs again.
  const qor_reactive::OwnerKey content = qor_reactive::create_owner_under(stack.build_owner);
  qor_reactive::with_owner(content, [&] {
    build_in_scopes(
        stack.scope,
        RegionScope{.region = page,
                    .window = qor_core::main_window_id(),
                    .handle = page_predicate(stack, position + 1),
                    .pane = qor_core::ToolbarPane::Content},
        page,
        [&]() -> qor_core::AnyPiece {
          if (stack.page_builder) return (*stack.page_builder)(key);
          return qor_core::box_piece(EmptyStackPage{});
        },
        Fill::AsBuilt);
  });
  send_page_change(stack.scope.host, NavPatch::Push{title, 0});
  push_back_handler(stack.scope.back_handlers, stack.native_back);
  stack.pages->borrow_mut()->push_back(PageRecord{key, content, page});
}

}  // namespace

void sync_stack_pages(const NavStackState& stack, const StackPath& path) {
  std::size_t common = 0;
  {
    const auto pages = stack.pages->borrow();
    // With pages {a, b, c} and the path {a, x}, `common` stops at 1: c and then b are removed, and
    // x is built at position 1. Keys are compared by position, so a key that merely moved gets a
    // new page.
    while (common < pages->size() && common < path.size() && (*pages)[common].key == path[common]) {
      ++common;
    }
  }
  for (;;) {
    {
      if (stack.pages->borrow()->size() <= common) break;
    }
    // Has a value, since the loop goes on only while there are more than `common` records.
    const std::optional<PageRecord> top = take_top(stack);
    pop_unless_popped(stack);
    // Disposed before the page is detached, so the content's cleanups run while its nodes are
    // still in the tree.
    qor_reactive::dispose_owner(top->owner);
    remove_page(stack, *top);
  }
  for (std::size_t i = common; i < path.size(); ++i) push_page(stack, path[i], i);
  stack.depth.set(path.size());
  // The stack adds at most one to the scope's count, however many pages it has: only the step
  // between no pages and some pages is passed on.
  if (stack.intercepts) {
    const bool has = !stack.pages->borrow()->empty();
    bool changed = false;
    {
      auto flag = stack.has_pages->borrow_mut();
      changed = *flag != has;
      *flag = has;
    }
    if (changed) adjust_scope_count(stack.scope, has ? ScopeCount::Up : ScopeCount::Down);
  }
  qor_core::relayout();
}

void remove_joined_pages(const NavStackState& stack) {
  const bool host_alive = qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).kind(stack.scope.host).has_value();
  });
  if (!host_alive) {
    // With the container gone there is nothing left to patch or detach. The records are moved into
    // a local, so they are destroyed after the borrow has ended.
    std::vector<PageRecord> dropped = std::exchange(*stack.pages->borrow_mut(), {});
    return;
  }
  bool had_pages = false;
  {
    auto flag = stack.has_pages->borrow_mut();
    had_pages = std::exchange(*flag, false);
  }
  if (had_pages) adjust_scope_count(stack.scope, ScopeCount::Down);
  // Unlike the sync, this disposes no owners: the pages' owners were created under the build
  // owner, the one whose cleanup is running this.
  while (const std::optional<PageRecord> top = take_top(stack)) {
    pop_unless_popped(stack);
    remove_page(stack, *top);
  }
}

std::vector<std::string> stack_segments(const StackKeys& keys, const StackPath& path) {
  std::vector<std::string> out;
  for (const StackKey& key : path) {
    if (std::optional<std::string> segment = (*keys.segment)(key)) {
      out.push_back(std::move(*segment));
    }
  }
  return out;
}

}  // namespace qor_pieces
