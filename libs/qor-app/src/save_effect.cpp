// The save effect: whole-store JSON queued for the preference store on every change, merged with
// what another process saved under the same key.

#include "qor_app/save_effect.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/log.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_app/unreadable_list.hpp"
#include "qor_model/followed_snapshot.hpp"
#include "qor_model/store_snapshot.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_app {
namespace {

constexpr std::string_view kMergeLogTarget = "qor::prefs";

// The digest of one save's list, collected as its text was encoded: it belongs to that text
// alone, and so to that save's fit (retries included) alone. Guarded by the merge state's lock.
using EncodedDigest = std::shared_ptr<std::optional<SavedListDigest>>;

// What the merges of one key know, shared by its saves on the writer thread.
struct MergeState {
  MergeState(std::string key, SavedListCodec codec, const qor_model::RecordOps* ops)
      : key(std::move(key)), codec(std::move(codec)), ops(ops) {}

  const std::string key;
  const SavedListCodec codec;
  const qor_model::RecordOps* const ops;

  std::mutex lock;
  // This process's list as it last read or wrote it (under the ids the saved list knows it by):
  // what another process's changes are told by. Its digest, not its text: the text is as large
  // as the list, which the store already holds as records.
  std::optional<SavedListDigest> base;
  MovedIds moved;
  std::optional<SavedListDigest> writing;  // this process's list of the write in progress
  std::optional<std::string> unmerged;     // a list found that could not be read, to keep aside
  bool merging = false;                    // the write in progress holds another process's records
};

// Fits each save to the list on disk and, once written, keeps what it was made from.
SaveFit merging_fit(const std::shared_ptr<MergeState>& state, const EncodedDigest& encoded_digest) {
  SaveFit fit;
  fit.fit = qor::share_fn<qor::Expected<FittedText>(const std::string&,
                                                    std::optional<std::string_view>)>(
      [state, encoded_digest](const std::string& ours,
                              std::optional<std::string_view> stored) -> qor::Expected<FittedText> {
        std::lock_guard guard(state->lock);
        state->unmerged.reset();
        std::optional<SavedListDigest> encoded = std::exchange(*encoded_digest, std::nullopt);
        // Nobody else wrote the key: this process's list is written as it is, not copied.
        if (saved_list_unchanged(state->base, stored, state->moved)) {
          state->merging = false;
          // The digest made with this very text is taken as it is; a retry makes it again.
          state->writing = encoded ? std::move(*encoded)
                                   : digest_saved_list(*state->ops, state->codec, ours);
          return FittedText();
        }
        const std::optional<std::string> theirs =
            stored ? std::optional<std::string>(*stored) : std::nullopt;
        qor::Expected<MergedList> merged = merge_saved_lists(
            *state->ops, state->codec, state->base, ours, theirs, state->moved, std::move(encoded));
        if (!merged.ok()) {
          qor::log(qor::Level::Warn, kMergeLogTarget, "could not merge `{}`: {}", state->key,
                   merged.error());
          state->unmerged = theirs;
          // This process's list alone, under the ids it was saved with so far.
          merged = merge_saved_lists(*state->ops, state->codec, state->base, ours, std::nullopt,
                                     state->moved);
          if (!merged.ok()) merged = MergedList{ours, ours, std::nullopt};
        }
        state->merging = merged.value().text != merged.value().ours;
        std::string().swap(merged.value().ours);  // not held through the write
        state->writing = std::move(merged.value().ours_digest);
        return FittedText(std::move(merged.value().text));
      });
  fit.written = qor::share_fn<void()>([state] {
    std::optional<std::string> unmerged;
    bool merging = false;
    {
      std::lock_guard guard(state->lock);
      state->base = std::exchange(state->writing, std::nullopt);
      unmerged = std::exchange(state->unmerged, std::nullopt);
      merging = std::exchange(state->merging, false);
    }
    if (unmerged) (void)keep_unmerged_list(state->key, *unmerged);
    if (merging) {
      qor::log(qor::Level::Debug, kMergeLogTarget,
               "saved `{}` merged with the records another window saved", state->key);
    }
  });
  return fit;
}

class SaveItems {
 public:
  SaveItems(std::string key, qor_model::StoreHandle store,
            std::shared_ptr<MergeState> merge = nullptr)
      : key_(std::move(key)),
        store_(store),
        merge_(std::move(merge)),
        // A merging save keeps each record's hash with its JSON, for the list's digest.
        follower_(std::make_shared<qor_model::SnapshotFollower>(
            merge_ ? &saved_record_hash : nullptr)) {}

  void operator()() {
    store_.track();
    {
      auto skipped = skipped_first_->borrow_mut();
      if (!*skipped) {
        *skipped = true;
        prepare();
        return;
      }
    }
    qor_reactive::untracked([this] { save(); });
  }

 private:
  // The records as loaded are copied now and encoded on the writer thread while nothing waits
  // for a save, and the file the first save writes is made ready there: the first save after a
  // start then encodes only the records it changed and writes into pages in memory, as the
  // later ones do, rather than every record of a long list into pages found within its time.
  void prepare() const {
    qor_model::FollowedSnapshot loaded = follower_->take(store_);
    prepare_on_writer([loaded = std::move(loaded)] {
      (void)loaded.encode();
      qor_part_preferences::prefs_prepare_change();
    });
  }

  // The records are copied once the save is due, not at each change: typing a name into a
  // large store does not copy every record per keystroke. Only the records edited since the last
  // save are copied and encoded; the writer thread keeps the others' JSON. A merging save
  // collects the list's digest as it joins the text, for its fit.
  void save() const {
    if (!merge_) {
      queue_save_when_due(key_,
                          SaveTake([store = store_, follower = follower_] {
                            return SaveText([snapshot = follower->take(store)] {
                              return snapshot.to_json([](std::uint64_t, std::string_view) {});
                            });
                          }),
                          recycling({}));
      return;
    }
    auto encoded = std::make_shared<std::optional<SavedListDigest>>();
    queue_save_when_due(
        key_,
        SaveTake([store = store_, follower = follower_, merge = merge_, encoded] {
          return SaveText([snapshot = follower->take(store), merge, encoded] {
            SavedListDigester digester(snapshot.size());
            qor::Expected<std::string> text = snapshot.to_json_hashed(
                [&](std::uint64_t id, std::uint64_t hash) { digester.add_hashed(id, hash); });
            if (text.ok()) {
              SavedListDigest digest = std::move(digester).finish(text.value());
              std::lock_guard guard(merge->lock);
              *encoded = std::move(digest);
            }
            return text;
          });
        }),
        recycling(merging_fit(merge_, encoded)));
  }

  // `fit` giving each text written back to the follower, whose next text takes its memory.
  SaveFit recycling(SaveFit fit) const {
    fit.recycle = qor::share_fn<void(std::string)>(
        [follower = follower_](std::string text) { follower->give_back(std::move(text)); });
    return fit;
  }

  std::string key_;
  qor_model::StoreHandle store_;
  std::shared_ptr<MergeState> merge_;  // none: the key is this process's alone
  // Main thread; its snapshots are encoded on the writer thread in the order they were taken.
  std::shared_ptr<qor_model::SnapshotFollower> follower_;
  // Boxed: the cell cannot move, the effect's body does.
  std::unique_ptr<qor::BorrowCell<bool>> skipped_first_ =
      std::make_unique<qor::BorrowCell<bool>>(false);
};

}  // namespace

qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       qor::SourceLocation loc) {
  return qor_reactive::Effect::create(SaveItems(std::move(key), store), loc);
}

qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       SavedListCodec codec, qor::SourceLocation loc) {
  auto state = std::make_shared<MergeState>(key, std::move(codec),
                                            qor_model::StoreSnapshot::of(store).ops());
  // The list as the application just loaded it (saves queued earlier are written first).
  flush_saves();
  const std::optional<std::string> loaded = qor_part_preferences::prefs_get(key);
  // The effect first: its first run sets the writer thread encoding the records as loaded, beside
  // the digest made here, which costs about as much. Made after it, the encoding would end that
  // much later, and a change made as soon as the window is up would wait for it. No save is
  // queued before this returns: the effect's first run saves nothing.
  qor_reactive::Effect effect = qor_reactive::Effect::create(SaveItems(key, store, state), loc);
  if (loaded) {
    SavedListDigest base = digest_saved_list(*state->ops, state->codec, *loaded);
    std::lock_guard guard(state->lock);
    state->base = std::move(base);
  }
  return effect;
}

qor_reactive::Effect save_items_effect(std::string key, qor_model::StoreHandle store,
                                       SavedListCodec codec, std::optional<SavedListDigest> loaded,
                                       qor::SourceLocation loc) {
  auto state = std::make_shared<MergeState>(key, std::move(codec),
                                            qor_model::StoreSnapshot::of(store).ops());
  state->base = std::move(loaded);
  return qor_reactive::Effect::create(SaveItems(std::move(key), store, std::move(state)), loc);
}

}  // namespace qor_app
