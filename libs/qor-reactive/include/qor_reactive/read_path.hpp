#pragma once
// The inline fast path of signal reads. The thread's runtime publishes here where its node slots
// are, its borrow state and the running observer's record, so that the common read (a live
// signal, read again in the order of the observer's previous run, or read with no observer)
// makes no call. Everything else goes to the runtime out of line. The layout constants are
// checked against the runtime's records where they are defined.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor/type_id.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/value_cell.hpp"

namespace qor_reactive {
struct ReactiveRuntime;
}

namespace qor_reactive::detail {

struct ReadPath {
  std::int32_t borrow = 0;       // the runtime's borrow state: 0 free, -1 held exclusively
  bool observing = false;        // an observer key (not the null observer) is on top of the stack
  std::uint32_t slot_count = 0;  // 0 while the thread has no runtime
  std::byte* slots = nullptr;
  // The thread's runtime while its cell lives; nullptr before and after. Spares the steps that
  // take the runtime without the borrow the test of the thread slot's state.
  ReactiveRuntime* runtime = nullptr;
  std::byte* observer = nullptr;  // the top observer's record when it is live
  NodeKey observer_key;           // its key, valid while `observer` is set
  // The runtime's change clock and whether a drain is already asked for: a write to a node
  // without subscribers then only stamps it.
  std::uint64_t* clock = nullptr;
  const bool* drain_scheduled = nullptr;
};

inline thread_local constinit ReadPath read_path{};

inline constexpr std::size_t kSlotBytes = 128;
inline constexpr std::size_t kSlotVersionAt = 0;
inline constexpr std::size_t kSlotRecordAt = 8;
// Within a node record.
inline constexpr std::size_t kNodeConfirmedAt = 8;
inline constexpr std::size_t kNodeChangedAt = 32;
inline constexpr std::size_t kNodeValueAt = 48;
inline constexpr std::size_t kNodeSourcesAt = 64;      // edge array, then its 32-bit count
inline constexpr std::size_t kNodeSubscribersAt = 80;  // the same shape as the sources
inline constexpr std::size_t kEdgeBytes = 12;          // node key first
inline constexpr std::uint32_t kNotRerunningMark = 0xFFFF'FFFFu;  // `confirmed` on a first run

inline constexpr std::size_t kEdgeListCountAt = 8;      // within an edge list: the 32-bit count
inline constexpr std::size_t kEdgeListCapacityAt = 12;  // then the 32-bit capacity

template <class V>
V load_at(const std::byte* at) noexcept {
  V value;
  std::memcpy(&value, at, sizeof(V));
  return value;
}
template <class V>
void store_at(std::byte* at, V value) noexcept {
  std::memcpy(at, &value, sizeof(V));
}

// A first run's read of the live node whose record is at `source`, by the observer whose record is
// at `observer` (with `count` sources so far): adds the edge when neither list needs a search for
// it (the observer has no sources yet, or the node no subscribers) and neither needs to grow.
// False when the read needs the runtime's full path.
[[gnu::always_inline]] inline bool track_first_read(NodeKey key, std::byte* source,
                                                    std::byte* observer,
                                                    std::uint32_t count) noexcept {
  NodeKey observer_key = read_path.observer_key;
  // A node never depends on itself.
  if (key == observer_key) return false;
  std::byte* sources = observer + kNodeSourcesAt;
  std::byte* subscribers = source + kNodeSubscribersAt;
  auto subscriber_count = load_at<std::uint32_t>(subscribers + kEdgeListCountAt);
  if (count != 0 && subscriber_count != 0) return false;  // the edge may exist: search
  if (count == load_at<std::uint32_t>(sources + kEdgeListCapacityAt) ||
      subscriber_count == load_at<std::uint32_t>(subscribers + kEdgeListCapacityAt))
    return false;  // growth
  std::byte* source_entry = load_at<std::byte*>(sources) + count * kEdgeBytes;
  std::byte* subscriber_entry = load_at<std::byte*>(subscribers) + subscriber_count * kEdgeBytes;
  // Each entry: the node at the other end, then the position of the mirror entry. The key's word
  // is put together from its halves: a key kept whole would be split with vector moves on the way
  // to the slot lookup at the top of the read.
  store_at(source_entry, std::uint64_t{key.version} | std::uint64_t{key.index} << 32);
  store_at(source_entry + sizeof(NodeKey), subscriber_count);
  store_at(subscriber_entry, observer_key);
  store_at(subscriber_entry + sizeof(NodeKey), count);
  store_at(sources + kEdgeListCountAt, count + 1);
  store_at(subscribers + kEdgeListCountAt, subscriber_count + 1);
  return true;
}

// The value cell of a live node holding a T, read with the runtime free; nullptr when the fast
// path does not apply. With `tracked`, also confirms the read for the running observer.
template <class T>
[[gnu::always_inline]] inline ValueCell* fast_value_cell(NodeKey key, bool tracked) noexcept {
  ReadPath& path = read_path;
  if (path.borrow != 0 || key.index >= path.slot_count) return nullptr;
  const std::byte* slot = path.slots + std::size_t{key.index} * kSlotBytes;
  if (load_at<std::uint32_t>(slot + kSlotVersionAt) != key.version) return nullptr;
  auto* cell = load_at<ValueCell*>(slot + kSlotRecordAt + kNodeValueAt);
  if (cell == nullptr || cell->type() != qor::type_id<T>()) return nullptr;
  if (!tracked) return cell;
  if (std::byte* observer = path.observer) {
    // A re-run reading its sources in the previous order keeps each edge as it is.
    auto confirmed = load_at<std::uint32_t>(observer + kNodeConfirmedAt);
    auto* edges = load_at<const std::byte*>(observer + kNodeSourcesAt);
    auto count = load_at<std::uint32_t>(observer + kNodeSourcesAt + sizeof(void*));
    if (confirmed < count) {
      // One 64-bit compare of the two keys.
      if (load_at<std::uint64_t>(edges + confirmed * kEdgeBytes) !=
          std::bit_cast<std::uint64_t>(key))
        return nullptr;
      confirmed += 1;
      std::memcpy(observer + kNodeConfirmedAt, &confirmed, sizeof confirmed);
      return cell;
    }
    if (confirmed == kNotRerunningMark &&
        track_first_read(key, const_cast<std::byte*>(slot) + kSlotRecordAt, observer, count))
      return cell;
    return nullptr;
  }
  return path.observing ? nullptr : cell;
}

void finish_write(NodeKey key);

// After a write the inline path applied to the live node `key`: a node nobody reads, written
// while a drain is asked for already, is only stamped; anything else goes out of line.
[[gnu::always_inline]] inline void finish_write_inline(NodeKey key) {
  ReadPath& path = read_path;
  std::byte* record = path.slots + std::size_t{key.index} * kSlotBytes + kSlotRecordAt;
  if (load_at<std::uint32_t>(record + kNodeSubscribersAt + sizeof(void*)) == 0 &&
      *path.drain_scheduled) [[likely]] {
    std::uint64_t stamp = (*path.clock)++;
    std::memcpy(record + kNodeChangedAt, &stamp, sizeof stamp);
    return;
  }
  finish_write(key);
}

// Holds the runtime exclusively while a value is copied out, as the out-of-line read does.
class ReadPathHold {
 public:
  ReadPathHold() noexcept { read_path.borrow = -1; }
  ReadPathHold(const ReadPathHold&) = delete;
  ReadPathHold& operator=(const ReadPathHold&) = delete;
  ~ReadPathHold() { read_path.borrow = 0; }
};

}  // namespace qor_reactive::detail
