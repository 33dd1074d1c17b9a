#pragma once
// The undo history: records the changes of registered stores, closes the changes of one reactive
// turn into one step, and undoes and redoes whole steps by replaying them through the stores'
// replay operations. Four signals tell the Edit menu what can be undone or redone.
//
// Main thread only; the shared handle is not thread-safe. Using the history re-entrantly while
// one of its parts is held for writing (for example registering a store from inside a replay)
// panics.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_model/model_change.hpp"
#include "qor_model/model_store.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_model {

// One step: its changes in order of arrival, named after the first.
struct UndoEntry {
  std::vector<ModelChange> changes;
  std::string name;
};

using Labeler = qor::SharedFn<std::string(std::string_view name)>;

// "show_done" → "Show done", "push" → "Push": "-" and "_" become blanks and a lower-case ASCII
// first letter is made upper case.
std::string humanize_name(std::string_view name);

class UndoHistory : public std::enable_shared_from_this<UndoHistory> {
  struct Private {};

 public:
  // A history keeping at most `limit` steps (0 keeps 1). While it lives, stores capture the
  // values before and after each change.
  static std::shared_ptr<UndoHistory> create(std::size_t limit);
  UndoHistory(Private, std::size_t limit);
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Replays the newest step backwards (after closing the pending changes into a step); false
  // when there is nothing to undo.
  bool undo();
  // Replays the most recently undone step forwards; false when there is nothing to redo.
  bool redo();
  void set_labeler(Labeler labeler);
  // Empties both lists and the pending changes.
  void clear();
  // Closes the pending changes into one step. Called at the end of every drain round.
  void commit_group();
  // The change subscriber.
  void on_change(const ModelChange& change);
  // How to end the typing still open in text inputs (the core's closers of pending edits). With
  // one set, a change of another field while typing is open first ends that typing as a step of
  // its own, so undo takes back the later change first.
  void set_pending_edit_closer(qor::SharedFn<void()> closer);
  // Enters `ops` under `store_id`, replacing an earlier entry.
  void register_store(std::uint64_t store_id, StoreOps ops);

  std::size_t undo_count() const;
  std::size_t redo_count() const;

  qor_reactive::Signal<bool> can_undo;
  qor_reactive::Signal<bool> can_redo;
  qor_reactive::Signal<std::string> undo_label;
  qor_reactive::Signal<std::string> redo_label;

 private:
  enum class Replay : std::uint8_t { None = 0, Undoing = 1, Redoing = 2 };
  struct Steps {
    std::deque<UndoEntry> undo;
    std::vector<UndoEntry> redo;
  };

  void refresh();
  // Takes the newest step of one list, replays it and puts it on the other.
  bool step(bool forward);
  void replay(const UndoEntry& entry, bool forward);
  void apply_change(const ModelChange& change, bool forward);
  // Ends open typing in a field other than the one `change` writes as a step of its own.
  void close_other_typing(const ModelChange& change);
  // Ends the typing still open through the closer, as a step of its own.
  void end_typing();
  // The name of the field whose typing is still open in a registered store, when the closer can
  // end it.
  std::optional<std::string> open_typing() const;

  std::size_t limit_;
  qor::BorrowCell<Steps> steps_;
  qor::BorrowCell<std::vector<ModelChange>> pending_;
  qor::BorrowCell<std::unordered_map<std::uint64_t, StoreOps>> stores_;
  qor::BorrowCell<Labeler> labeler_;
  Replay replay_ = Replay::None;
  qor::SharedFn<void()> pending_edit_closer_;
  bool closing_typing_ = false;
  // The open typing the signals showed at their last refresh.
  std::optional<std::string> shown_typing_;
  std::uint64_t subscriber_id_ = 0;
  // The detached owner of the four signals and the turn-end callback; both go with the history.
  qor_reactive::OwnerKey owner_;
  std::uint64_t turn_end_id_ = 0;
};

}  // namespace qor_model
