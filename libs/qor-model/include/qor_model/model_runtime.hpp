#pragma once
// The thread's model runtime: the key table with its reference counts, the subscriptions of
// reactive computations to change keys, the change subscribers (the undo history), the current
// transaction name, the recording count, the muted flag and the pending grouped text edits.
//
// Every operation acts on the calling thread's runtime; keys of one thread mean nothing on
// another. Re-entrant use of a part while it is held for writing panics.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_model/model_change.hpp"
#include "qor_model/model_key.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_model {

using ChangeCallback = qor::SharedFn<void(const ModelChange&)>;

// The path of a field, [store id, record part, field part]: the key of a pending text edit.
using FieldPath = std::array<std::uint64_t, 3>;

struct KeyLookup {
  bool found = false;
  ModelKey key;
};

class ModelRuntime {
 public:
  // ---- Keys
  // The key for `spec`, taking a slot when it has none.
  static ModelKey intern_key(const KeySpec& spec);
  // Found only when `spec` is interned and its key alive; creates nothing.
  static KeyLookup lookup_key(const KeySpec& spec);
  static bool key_alive(ModelKey key);
  // The key's spec when alive, else all zero.
  static KeySpec key_parts(ModelKey key);
  // A pinned key is never released.
  static void pin_key(ModelKey key);
  // Releases the key's slot, then its ancestors', while nothing needs them.
  static void release_key(ModelKey key);

  // ---- Subscriptions
  // Subscribes the running reactive computation to `spec`; nothing outside a computation.
  static void track(const KeySpec& spec);
  // The reverse of track, run by the cleanup that track registers.
  static void untrack(const KeySpec& spec, qor_reactive::NodeKey observer);
  // Notifies the readers of `spec` and of its ancestors (not of its descendants).
  static void notify_path(const KeySpec& spec);
  // Reports a change without values to the change subscribers (unless muted), then notifies the
  // deepest interned key along `parts` (store id, record part, field part).
  static void notify_fields(const std::vector<std::uint64_t>& parts, std::string_view name,
                            ChangeKind kind);

  // ---- Change subscribers, in order of registration
  static bool has_change_subscribers();
  // Calls each subscriber with nothing held, so a subscriber may add or remove subscribers;
  // such a change takes effect from the next change.
  static void call_change_subscribers(const ModelChange& change);
  static std::uint64_t add_change_subscriber(ChangeCallback callback);
  // Never panics; does nothing once the thread's runtime is gone.
  static void remove_change_subscriber(std::uint64_t id) noexcept;

  // ---- Recording, muting, transactions
  static bool is_recording();
  static void begin_recording();
  // Not below 0; does nothing once the thread's runtime is gone.
  static void end_recording() noexcept;
  static bool changes_muted();
  // Clearing never panics, so scopes may clear it on unwinding.
  static void set_muted(bool muted);
  static std::optional<std::string> transaction_name();
  // Sets the name and answers the previous one.
  static std::optional<std::string> set_transaction_name(std::optional<std::string> name);
  // Puts a name saved by set_transaction_name back; never panics.
  static void restore_transaction_name(std::optional<std::string> name) noexcept;

  // ---- Pending grouped text edits
  // Opens the field's entry, under the field's `name`, with `current()` unless it has one.
  static void open_pending_edit(const FieldPath& path, std::string_view name,
                                qor::UniqueFunction<SharedValue()> current);
  // Takes the field's entry out; none when it had none.
  static std::optional<SharedValue> take_pending_edit(const FieldPath& path);
  // Whether a field other than `except` has an edit open.
  static bool has_pending_edit_besides(const FieldPath& except);
  // The name of a field of the store `store_id` with an edit open; none when it has none.
  static std::optional<std::string> pending_edit_name(std::uint64_t store_id);
};

}  // namespace qor_model
