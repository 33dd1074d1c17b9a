#pragma once
// A store's records encoded save after save, each save encoding only the records edited since
// the one before: the store's thread copies the records the edit log names (all of them when
// the log cannot tell), another thread encodes those copies and joins them with the JSON it kept
// of the others. The text is the one `StoreSnapshot::to_json` gives for the store as it was.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qor/expected.hpp"
#include "qor_model/model_store.hpp"

namespace qor_model {

namespace followed_detail {
struct Take;
struct Encoded;
}  // namespace followed_detail

// One save's share of the copies, taken by `SnapshotFollower::take`.
class FollowedSnapshot {
 public:
  FollowedSnapshot(std::shared_ptr<followed_detail::Take> take,
                   std::shared_ptr<followed_detail::Encoded> encoded);

  // The records as one compact JSON array, as the store was when the snapshot was taken, or
  // the first encoder error; calls `each` with every record's key and JSON in list order, as
  // `StoreSnapshot::to_json` does. One thread at a time for the snapshots of one follower, in
  // the order they were taken; a snapshot older than one already encoded answers an error.
  qor::Expected<std::string> to_json(
      const std::function<void(std::uint64_t key, std::string_view json)>& each) const;
  // As to_json, calling `each` with every record's key and the follower's hash of its JSON,
  // kept with the JSON from one save to the next.
  qor::Expected<std::string> to_json_hashed(
      const std::function<void(std::uint64_t key, std::uint64_t hash)>& each) const;

  // Brings the JSON kept between saves to this snapshot without joining it into a text: the
  // encoding the next snapshot's text would otherwise do, and the first touch of the memory that
  // text is joined in. False when the edits could not be
  // followed (the next take then copies every record) or a newer snapshot was encoded already.
  // The same thread and order as to_json.
  bool encode() const;

  // How many records the store held.
  std::size_t size() const noexcept;
  // Whether the snapshot holds a copy of every record (else only of the records edited).
  bool whole() const noexcept;
  // How many records it copied.
  std::size_t copied() const noexcept;

 private:
  template <class Each>
  qor::Expected<std::string> join(const Each& each) const;

  std::shared_ptr<followed_detail::Take> take_;
  std::shared_ptr<followed_detail::Encoded> encoded_;
};

// Follows one store for one run of saves. `take` on the store's thread; the snapshots it gives
// are encoded on any one thread, in the order they were taken (a snapshot dropped unencoded is
// encoded as part of the next).
class SnapshotFollower {
 public:
  // A hash of one record's JSON, made on the encoding thread as each record is encoded.
  using JsonHash = std::uint64_t (*)(std::string_view json);

  explicit SnapshotFollower(JsonHash hash = nullptr);

  // Copies the records edited since the last take under the store's read lock (every record at
  // the first take, after a load, or when the log no longer holds the edits since). Untracked.
  FollowedSnapshot take(const StoreHandle& store);

  // Takes a text a snapshot made, once it is used, as the memory the next one is joined in: a
  // text of a long list then never lands on memory touched for the first time. Any thread.
  void give_back(std::string text) const;

 private:
  std::shared_ptr<followed_detail::Encoded> encoded_;
  std::shared_ptr<followed_detail::Take> last_;  // the store's thread's alone
};

}  // namespace qor_model
