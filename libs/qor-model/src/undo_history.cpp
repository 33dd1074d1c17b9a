// Undo steps: recording, grouping per reactive turn, replay and the Edit menu's signals.

#include "qor_model/undo_history.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_model/model_runtime.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_model {
namespace {

// Reads the position that a list change carries in one of its values. An empty value or one of
// another type gives nullopt, which an insert passes on and a move takes as nothing to do.
std::optional<std::size_t> position_of(const SharedValue& value) {
  if (!value) return std::nullopt;
  const Position* position = value->get_if<Position>();
  if (position == nullptr) return std::nullopt;
  return position->value;
}

// Puts the transaction name and the replay state back on every exit path of a replay.
class ReplayScope {
 public:
  explicit ReplayScope(std::string name)
      : previous_(ModelRuntime::set_transaction_name(std::move(name))) {}
  ReplayScope(const ReplayScope&) = delete;
  ReplayScope& operator=(const ReplayScope&) = delete;
  ~ReplayScope() { ModelRuntime::restore_transaction_name(std::move(previous_)); }

 private:
  std::optional<std::string> previous_;
};

}  // namespace

// Turns a transaction name into a menu label: "set_due-date" becomes "Set due date". Only a first
// letter from a to z is raised, by the 32 that separates the cases in ASCII, so other bytes, UTF-8
// ones included, stay as they are.
std::string humanize_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-' || c == '_') c = ' ';
  }
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
  return out;
}

std::shared_ptr<UndoHistory> UndoHistory::create(std::size_t limit) {
  // The callbacks below need a weak pointer to the finished object, which a constructor cannot
  // give, so the wiring is done here.
  auto history = std::make_shared<UndoHistory>(Private{}, limit);
  history->owner_ = qor_reactive::create_detached_owner();
  // The signals are made under the history's own detached owner, so they last until the destructor
  // disposes of it, whichever scope called create().
  qor_reactive::with_owner(history->owner_, [&] {
    history->can_undo = qor_reactive::Signal<bool>::create(false);
    history->can_redo = qor_reactive::Signal<bool>::create(false);
    history->undo_label = qor_reactive::Signal<std::string>::create(std::string());
    history->redo_label = qor_reactive::Signal<std::string>::create(std::string());
  });
  ModelRuntime::begin_recording();
  // A strong pointer in the callbacks would keep the history alive for as long as they are
  // registered, and the destructor that removes them would never run.
  std::weak_ptr<UndoHistory> weak = history;
  history->subscriber_id_ = ModelRuntime::add_change_subscriber(
      qor::share_fn<void(const ModelChange&)>([weak](const ModelChange& change) {
        if (auto alive = weak.lock()) alive->on_change(change);
      }));
  // The end of a reactive turn closes the group: every change recorded during the turn becomes one
  // undo step.
  history->turn_end_id_ = qor_reactive::add_turn_end_callback(qor::share_fn<void()>([weak] {
    if (auto alive = weak.lock()) {
      alive->commit_group();
      // Typing opened or ended this turn changes what Undo takes back first.
      if (alive->open_typing() != alive->shown_typing_) alive->refresh();
    }
  }));
  return history;
}

// A limit of 0 is raised to 1, since commit_group() would otherwise drop each step right after
// adding it.
UndoHistory::UndoHistory(Private, std::size_t limit) : limit_(limit == 0 ? 1 : limit) {
  labeler_.borrow_mut().get() = qor::share_fn<std::string(std::string_view)>(humanize_name);
}

UndoHistory::~UndoHistory() {
  if (subscriber_id_ != 0) {  // creation got that far
    ModelRuntime::remove_change_subscriber(subscriber_id_);
    ModelRuntime::end_recording();
  }
  // A history dropped while the thread's runtime is busy or already torn down leaves its parts
  // to the runtime's own end; destructors never let a panic out.
  try {
    if (turn_end_id_ != 0) qor_reactive::remove_turn_end_callback(turn_end_id_);
    qor_reactive::dispose_owner(owner_);
  } catch (...) {
  }
}

// Decides which changes become undoable. The path starts with the store's id, then the record's
// key or LIST_PART; accepted changes wait in pending_ until commit_group() makes a step of them.
void UndoHistory::on_change(const ModelChange& change) {
  // A replay's own writes arrive here as well; recording them would add new steps and empty the
  // redo list in the middle of an undo.
  if (replay_ != Replay::None || change.transaction) return;
  if (change.path.empty()) return;
  {
    auto stores = stores_.borrow();
    if (stores->find(change.path[0]) == stores->end()) return;
  }
  // A change that names only the store touches no single record that could be put back, so the
  // steps kept so far are dropped with it.
  if (change.path.size() == 1) {
    clear();
    return;
  }
  if (change.path[1] == LIST_PART) return;
  // Below the record level, a field change without its earlier value has nothing for undo to write
  // back.
  if (change.kind == ChangeKind::Field && change.path.size() != 2 && !change.before) return;
  // Must come before the push: ending the other typing commits what is pending, and this change
  // would then land in a step ahead of that typing.
  close_other_typing(change);
  ModelChange copy;
  copy.path = change.path;
  copy.name = change.name;
  copy.before = change.before;
  copy.after = change.after;
  copy.kind = change.kind;
  pending_.borrow_mut()->push_back(std::move(copy));
}

void UndoHistory::set_pending_edit_closer(qor::SharedFn<void()> closer) {
  pending_edit_closer_ = std::move(closer);
}

// Ends typing left open in another field before this change is recorded, so that the steps keep
// the order of the edits. While the closer runs, its own commit comes back through on_change(),
// and closing_typing_ stops that from ending typing again.
void UndoHistory::close_other_typing(const ModelChange& change) {
  if (!pending_edit_closer_ || closing_typing_) return;
  FieldPath own{};
  std::copy_n(change.path.begin(), std::min(change.path.size(), own.size()), own.begin());
  if (!ModelRuntime::has_pending_edit_besides(own)) return;
  end_typing();
}

// Needs a closer to be set, as it is called unchecked; both callers test for one first. The scope
// resets the flag even when the closer throws.
void UndoHistory::end_typing() {
  struct ClosingScope {
    bool& closing;
    ~ClosingScope() { closing = false; }
  } scope{closing_typing_};
  closing_typing_ = true;
  // What this turn recorded before stays a step apart; the typing's commit arrives here as a
  // change of its own and is closed alone.
  commit_group();
  (*pending_edit_closer_)();
  commit_group();
}

// Answers the name of the first pending edit found among the registered stores, or nullopt. It
// also answers nullopt while end_typing() runs, so a refresh from there does not offer the typing
// being closed.
std::optional<std::string> UndoHistory::open_typing() const {
  // Only typing this history can end, in a store it records.
  if (!pending_edit_closer_ || closing_typing_) return std::nullopt;
  auto stores = stores_.borrow();
  for (const auto& entry : *stores) {
    if (std::optional<std::string> name = ModelRuntime::pending_edit_name(entry.first)) {
      return name;
    }
  }
  return std::nullopt;
}

// Turns the pending changes into one step, named after the first of them. With nothing pending it
// returns early, which keeps the redo steps: a turn without edits must not lose them.
void UndoHistory::commit_group() {
  std::vector<ModelChange> changes = std::exchange(*pending_.borrow_mut(), {});
  if (changes.empty()) return;
  std::deque<UndoEntry> dropped;  // released after the borrow
  std::vector<UndoEntry> unreachable;
  {
    auto steps = steps_.borrow_mut();
    std::string name = changes.front().name;
    steps->undo.push_back(UndoEntry{std::move(changes), std::move(name)});
    // At a limit of 50, the 51st step pushes out the oldest.
    while (steps->undo.size() > limit_) {
      dropped.push_back(std::move(steps->undo.front()));
      steps->undo.pop_front();
    }
    // A new edit makes the undone steps unreachable, since they were recorded against a state that
    // no longer follows.
    unreachable = std::exchange(steps->redo, {});
  }
  refresh();
}

bool UndoHistory::undo() {
  // Typing still open is the newest step: ended here as a step of its own, it is what goes back,
  // whole, from the text before its first keystroke.
  if (open_typing()) end_typing();
  // Changes made earlier in this same turn are not a step yet; committing them here makes them the
  // one that goes back.
  commit_group();
  return step(false);
}

// A step committed since the last undo has emptied the redo list, and this then answers false.
bool UndoHistory::redo() { return step(true); }

// Takes the newest entry from one list, replays it and puts it whole on the other, so the same
// entry serves both directions. Answers false when there is nothing to take.
bool UndoHistory::step(bool forward) {
  std::optional<UndoEntry> entry;
  {
    auto steps = steps_.borrow_mut();
    if (forward ? steps->redo.empty() : steps->undo.empty()) return false;
    if (forward) {
      entry = std::move(steps->redo.back());
      steps->redo.pop_back();
    } else {
      entry = std::move(steps->undo.back());
      steps->undo.pop_back();
    }
  }
  // Runs with no borrow of steps_ held, because the writes notify code that may read the history.
  replay(*entry, forward);
  {
    auto steps = steps_.borrow_mut();
    if (forward) {
      steps->undo.push_back(std::move(*entry));
    } else {
      steps->redo.push_back(std::move(*entry));
    }
  }
  refresh();
  return true;
}

void UndoHistory::replay(const UndoEntry& entry, bool forward) {
  struct StateScope {
    Replay& state;
    ~StateScope() { state = Replay::None; }
  } state_scope{replay_};
  replay_ = forward ? Replay::Redoing : Replay::Undoing;
  ReplayScope transaction(forward ? "redo" : "undo");
  // The batch groups the signal updates of all the entry's changes.
  qor_reactive::batch([&] {
    if (forward) {
      for (const ModelChange& change : entry.changes) apply_change(change, true);
    } else {
      // Undo goes backwards because each position holds only for the list its change met. Removing
      // c and then d from a, b, c, d records position 2 twice; putting back d at 2 and then c at 2
      // restores the order, while the other way round gives a, b, d, c.
      for (auto it = entry.changes.rbegin(); it != entry.changes.rend(); ++it) {
        apply_change(*it, false);
      }
    }
  });
}

// Writes one side of a change back through its store's operations: after when redoing, before when
// undoing. Their bool answers are not used, so an operation that answers false does not stop the
// rest of the entry.
void UndoHistory::apply_change(const ModelChange& change, bool forward) {
  if (change.path.size() < 2) return;
  auto stores = stores_.borrow();
  auto found = stores->find(change.path[0]);
  if (found == stores->end()) return;
  const StoreOps& ops = found->second;
  std::uint64_t key = change.path[1];
  switch (change.kind) {
    // For an insert, after holds the record and before holds its position. Undoing needs only the
    // key.
    case ChangeKind::Insert:
      if (!forward) {
        (*ops.remove_record)(key);
      } else if (change.after) {
        (*ops.insert_record)(key, change.after, position_of(change.before));
      }
      break;
    // The mirror of an insert: before holds the record and after the position it had.
    case ChangeKind::Remove:
      if (forward) {
        (*ops.remove_record)(key);
      } else if (change.before) {
        (*ops.insert_record)(key, change.before, position_of(change.after));
      }
      break;
    // Both sides hold positions: a move from 1 to 4 is undone by moving the key to 1.
    case ChangeKind::Move: {
      std::optional<std::size_t> target = position_of(forward ? change.after : change.before);
      if (target) (*ops.move_record)(key, *target);
      break;
    }
    case ChangeKind::Field: {
      const SharedValue& value = forward ? change.after : change.before;
      if (value) (*ops.set_field_by_name)(key, change.name, value);
      break;
    }
  }
}

// The old labeler lives in the local until the end, so it is released after the borrow; the
// refresh rewrites both labels with the new one.
void UndoHistory::set_labeler(Labeler labeler) {
  Labeler previous = std::exchange(*labeler_.borrow_mut(), std::move(labeler));
  refresh();
}

// Pending changes go too, or the end of the turn would commit them into the emptied history.
void UndoHistory::clear() {
  Steps dropped;
  std::vector<ModelChange> pending;
  {
    auto steps = steps_.borrow_mut();
    dropped = std::exchange(*steps, {});
    pending = std::exchange(*pending_.borrow_mut(), {});
  }
  refresh();
}

void UndoHistory::register_store(std::uint64_t store_id, StoreOps ops) {
  // Declared before the borrow, so the replaced operations are destroyed after it ends.
  StoreOps replaced;
  auto stores = stores_.borrow_mut();
  auto [it, inserted] = stores->try_emplace(store_id, std::move(ops));
  // try_emplace leaves its argument unmoved when the id is already there, so ops is still whole
  // here.
  if (!inserted) replaced = std::exchange(it->second, std::move(ops));
}

std::size_t UndoHistory::undo_count() const { return steps_.borrow()->undo.size(); }
std::size_t UndoHistory::redo_count() const { return steps_.borrow()->redo.size(); }

// Brings the four signals in line with the lists and any open typing. The labeler and the names
// are copied out first, so that neither the labeler nor a signal's readers run while steps_ is
// borrowed.
void UndoHistory::refresh() {
  Labeler labeler = *labeler_.borrow();
  std::optional<std::string> undo_name;
  std::optional<std::string> redo_name;
  {
    auto steps = steps_.borrow();
    if (!steps->undo.empty()) undo_name = steps->undo.back().name;
    if (!steps->redo.empty()) redo_name = steps->redo.back().name;
  }
  // Typing still open comes first: Undo ends it and takes it back (undo()), so the menu offers it
  // by the name its step will have, and the Undo key reaches the history rather than the field's
  // own undo, which would take a replaced text back in two halves.
  std::optional<std::string> typing = open_typing();
  const std::optional<std::string>& newest = typing ? typing : undo_name;
  can_undo.set(newest.has_value());
  undo_label.set(newest ? (*labeler)(*newest) : std::string());
  // Kept for the turn-end callback, which refreshes again only when the open typing differs from
  // what was shown here.
  shown_typing_ = std::move(typing);
  can_redo.set(redo_name.has_value());
  redo_label.set(redo_name ? (*labeler)(*redo_name) : std::string());
}

void StoreHandle::register_with_history(UndoHistory& history) const {
  // The operations capture a copy of the handle rather than this, so they do not depend on how
  // long the caller's handle lives.
  StoreHandle store = *this;
  StoreOps ops;
  ops.set_field_by_name = qor::share_fn<bool(std::uint64_t, std::string_view, SharedValue)>(
      [store](std::uint64_t key, std::string_view name, SharedValue value) {
        return store.set_field_by_name(key, name, std::move(value));
      });
  ops.insert_record = qor::share_fn<bool(std::uint64_t, SharedValue, std::optional<std::size_t>)>(
      [store](std::uint64_t key, SharedValue record, std::optional<std::size_t> position) {
        return store.insert_record(key, std::move(record), position);
      });
  ops.remove_record = qor::share_fn<bool(std::uint64_t)>(
      [store](std::uint64_t key) { return store.remove_record(key); });
  ops.move_record = qor::share_fn<bool(std::uint64_t, std::size_t)>(
      [store](std::uint64_t key, std::size_t position) {
        return store.move_record(key, position);
      });
  // Registering the same store again replaces its operations.
  history.register_store(store_id, std::move(ops));
}

}  // namespace qor_model
