#pragma once
// The application's undo history as the Undo and Redo commands and the Edit menu reach it. The
// core does not know the model's history type: the application hands over its two steps and its
// four signals, most simply with undo_source_of(history). Main thread.

#include <memory>
#include <string>
#include <utility>

#include "qor/function.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

struct UndoSource {
  qor::SharedFn<void()> undo;
  qor::SharedFn<void()> redo;
  qor_reactive::Signal<bool> can_undo;
  qor_reactive::Signal<bool> can_redo;
  qor_reactive::Signal<std::string> undo_label;
  qor_reactive::Signal<std::string> redo_label;
  // Hands the history the core's closer of typing still open in text inputs, so that a change
  // made while typing is open ends that typing first, as a step of its own; none for a history
  // that takes no closer.
  qor::SharedFn<void(qor::SharedFn<void()>)> take_pending_edit_closer;
};

// The source of a history that has undo(), redo() and the signals can_undo, can_redo,
// undo_label and redo_label (the model's UndoHistory); the steps keep the history alive. A
// history with set_pending_edit_closer() takes the core's closer when the source is installed.
template <class History>
UndoSource undo_source_of(std::shared_ptr<History> history) {
  UndoSource source{qor::share_fn<void()>([history] { (void)history->undo(); }),
                    qor::share_fn<void()>([history] { (void)history->redo(); }),
                    history->can_undo,
                    history->can_redo,
                    history->undo_label,
                    history->redo_label,
                    nullptr};
  if constexpr (requires { history->set_pending_edit_closer(qor::SharedFn<void()>()); }) {
    source.take_pending_edit_closer =
        qor::share_fn<void(qor::SharedFn<void()>)>([history](qor::SharedFn<void()> closer) {
          history->set_pending_edit_closer(std::move(closer));
        });
  }
  return source;
}

// Makes the history the target of Undo and Redo (replacing an earlier handler), hands it the
// closer of pending edits when it takes one, and keeps the Edit menu's undo state in step with
// its four signals (Tree::set_undo_state), replacing the effect of an earlier installation. The
// core holds the history until another replaces it.
void install_undo_handler(UndoSource source);

}  // namespace qor_core
