#pragma once
// The one road to the installed tree: with_tree borrows it, runs the caller's host operations,
// releases it, flushes the work that arrived meanwhile and runs the deferred closures.

#include <optional>
#include <type_traits>
#include <utility>

#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core {

// Installs `tree` on this thread, dropping a tree installed before; resets navigation first.
void install_tree(std::unique_ptr<TreeHost> tree);

// Handles the pending work of this thread.
void flush_tree_work();

// Whether a tree is installed on this thread (one in use counts): the run has started here.
bool tree_installed() noexcept;

namespace detail {
[[noreturn]] void panic_no_tree();
void finish_tree_work(TreeState& state);
}  // namespace detail

// Runs `flush_tree_work` when the dirty flag was raised, then the deferred closures. Most uses
// raise nothing and defer nothing: answered here, without a call.
inline void finish_tree_use(TreeState& state) {
  if (state.dirty || !state.deferred.borrow()->empty()) detail::finish_tree_work(state);
}

// Calls `f` with the installed tree. Panics "qor: no tree installed on this thread" without one,
// and with the borrow conflict when nested.
template <class F>
std::invoke_result_t<F&, Tree&> with_tree(F&& f) {
  using R = std::invoke_result_t<F&, Tree&>;
  TreeState& state = tree_state();
  if constexpr (std::is_void_v<R>) {
    {
      auto slot = state.tree.borrow_mut();
      if (!*slot) detail::panic_no_tree();
      f(**slot);
    }
    finish_tree_use(state);
  } else {
    std::optional<R> result;
    {
      auto slot = state.tree.borrow_mut();
      if (!*slot) detail::panic_no_tree();
      result.emplace(f(**slot));
    }
    finish_tree_use(state);
    return std::move(*result);
  }
}

// Like with_tree, but answers none, calling nothing, while the tree is in use or not installed.
template <class F>
auto try_with_tree(F&& f) {
  using R = std::invoke_result_t<F&, Tree&>;
  using Answer = std::conditional_t<std::is_void_v<R>, qor::Unit, R>;
  TreeState& state = tree_state();
  std::optional<Answer> result;
  {
    auto slot = state.tree.try_borrow_mut();
    if (!slot || !**slot) return result;
    if constexpr (std::is_void_v<R>) {
      f(***slot);
      result.emplace();
    } else {
      result.emplace(f(***slot));
    }
  }
  finish_tree_use(state);
  return result;
}

// True while a tree is installed or the slot is in use; false once the thread's state is gone.
bool tree_available() noexcept;

// Runs the deferred closures in the order they were added, again while new ones arrive.
void run_deferred_tree_tasks();
void defer_until_flushed(qor::UniqueFunction<void()> task);
// Defers `task` while the tree is in use, else runs it now.
void run_when_tree_free(qor::UniqueFunction<void()> task);
// The with_tree call in progress flushes when it ends.
void mark_tree_dirty();
NodeId focused_node();
// Root of the window in front, as the window services last recorded it; none when no window is.
std::optional<NodeId> front_window_id();
std::uint64_t tree_flush_round();

// Runs `build` with the window scope set to `window`, restoring the previous scope afterwards.
template <class F>
std::invoke_result_t<F&> with_window_scope(NodeId window, F&& build) {
  struct Restore {
    NodeId previous;
    ~Restore() {
      if (TreeState* state = peek_tree_state()) state->window_scope = previous;
    }
  } restore{std::exchange(tree_state().window_scope, window)};
  return build();
}

}  // namespace qor_core
