// Snapshots that copy only the records edited since the last one, and the JSON kept between
// them.

#include "qor_model/followed_snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/json_writer.hpp"
#include "qor_model/store_edits.hpp"
#include "store_state.hpp"

namespace qor_model {
namespace followed_detail {

constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);

// One logged edit, with the copy of the record it touched when it still was in the store.
struct Step {
  StoreEdit edit;
  std::size_t record = kNoRecord;  // into Take::records
};

struct Take {
  const RecordOps* ops = nullptr;
  bool whole = false;
  std::uint64_t from = 0;  // the sequence of the take before (a part take only)
  std::uint64_t to = 0;    // the sequence the store was at
  std::size_t size = 0;    // how many records the store held
  std::size_t copied = 0;  // how many records were copied
  // Whole: every record in order; else the records edited. Guarded by Encoded::lock, and
  // dropped once encoded (the store's thread keeps the last take for its sequence).
  std::vector<qor::AnyBox> records;
  std::vector<Step> steps;  // a part take only

  // Guarded by Encoded::lock: the take before, until this one is encoded (a take dropped
  // unencoded is replayed with the next).
  std::shared_ptr<Take> previous;
  bool applied = false;
};

// One record's JSON, a span of Encoded::arena.
struct Fragment {
  std::uint64_t key = 0;
  std::uint64_t hash = 0;
  std::size_t offset = 0;
  std::uint32_t length = 0;
  bool failed = false;   // the span holds the encoder's error
  bool missing = false;  // inserted and removed again within one take: must not stay
};

// The JSON of every record as of the last take encoded, in list order. The JSON lies in one
// arena (a string per record would cost dozens of bytes more each); a record written again
// leaves its old JSON there until the arena is compacted.
struct Encoded {
  explicit Encoded(SnapshotFollower::JsonHash hash) : hash(hash) {}
  const SnapshotFollower::JsonHash hash;
  std::mutex lock;
  bool valid = false;
  std::uint64_t sequence = 0;
  std::vector<Fragment> fragments;
  std::string arena;
  // The memory the next text is joined in: touched ahead of the first join (encode), then that
  // of each text written, given back. Memory a thread touches for the first time costs a fault
  // a page, more than the copy into it, and the allocator gives a text that size fresh pages
  // more often than not.
  std::string text_room;

  std::string_view json(const Fragment& fragment) const {
    return std::string_view(arena).substr(fragment.offset, fragment.length);
  }
  // Set when the fragments could not follow a take: the next take copies every record.
  std::atomic<bool> lost{false};
};

namespace {

Fragment encode_record(Encoded& encoded, const RecordOps& ops, const qor::AnyBox& record) {
  Fragment fragment;
  fragment.key = ops.key(record);
  fragment.offset = encoded.arena.size();
  qor::JsonWriter writer(encoded.arena);
  qor::Expected<qor::Unit> written = ops.encode(record, writer);
  if (!written.ok()) {
    encoded.arena.resize(fragment.offset);
    encoded.arena += written.error();
    fragment.failed = true;
  }
  fragment.length = static_cast<std::uint32_t>(encoded.arena.size() - fragment.offset);
  if (!fragment.failed && encoded.hash != nullptr) {
    fragment.hash = encoded.hash(encoded.json(fragment));
  }
  return fragment;
}

// Copies the JSON still in use into a new arena, in list order, once the old one holds more
// JSON that no record uses than JSON that one does.
void compact(Encoded& encoded, std::size_t live) {
  if (encoded.arena.size() <= 2 * live) return;
  std::string arena;
  arena.reserve(live + live / 8);
  for (Fragment& fragment : encoded.fragments) {
    const std::string_view json = encoded.json(fragment);
    fragment.offset = arena.size();
    arena += json;
  }
  encoded.arena.swap(arena);
}

// Replays `take` over the fragments; false when its edits do not fit them.
bool apply(Encoded& encoded, Take& take) {
  std::vector<Fragment>& fragments = encoded.fragments;
  if (take.whole) {
    fragments.clear();
    fragments.reserve(take.records.size());
    // The room the last list took, when there was one.
    std::string arena;
    arena.reserve(encoded.arena.size());
    encoded.arena.swap(arena);
    for (qor::AnyBox& record : take.records) {
      fragments.push_back(encode_record(encoded, *take.ops, record));
      record = qor::AnyBox();  // freed as the JSON grows: a large list is not held twice
    }
    return true;
  }
  // A record inserted and then written comes once: encoded once.
  std::vector<std::optional<Fragment>> made(take.records.size());
  auto fragment_of = [&](const Step& step) {
    if (step.record == kNoRecord) return Fragment{0, 0, 0, 0, false, true};
    std::optional<Fragment>& fragment = made[step.record];
    if (!fragment) fragment = encode_record(encoded, *take.ops, take.records[step.record]);
    return *fragment;
  };
  for (const Step& step : take.steps) {
    const std::size_t at = step.edit.position;
    const auto position = [&](std::size_t index) {
      return fragments.begin() + static_cast<std::ptrdiff_t>(index);
    };
    switch (step.edit.kind) {
      case ChangeKind::Insert:
        if (at > fragments.size()) return false;
        fragments.insert(position(at), fragment_of(step));
        break;
      case ChangeKind::Remove:
        if (at >= fragments.size()) return false;
        fragments.erase(position(at));
        break;
      case ChangeKind::Move: {
        const std::size_t to = step.edit.to;
        if (at >= fragments.size() || to >= fragments.size()) return false;
        if (at < to) {
          std::rotate(position(at), position(at + 1), position(to + 1));
        } else {
          std::rotate(position(to), position(at), position(at + 1));
        }
        break;
      }
      case ChangeKind::Field:
        if (at >= fragments.size()) return false;
        // A record removed later in the take comes as none: its entry goes with that removal.
        if (step.record != kNoRecord) fragments[at] = fragment_of(step);
        break;
    }
  }
  return true;
}

// Brings the fragments to `take`, replaying the takes before it that were not encoded.
bool catch_up(Encoded& encoded, const std::shared_ptr<Take>& take) {
  if (take->applied) return encoded.valid && encoded.sequence == take->to;
  std::vector<Take*> chain;
  for (Take* at = take.get(); at != nullptr && !at->applied;
       at = at->whole ? nullptr : at->previous.get()) {
    chain.push_back(at);
  }
  const Take& oldest = *chain.back();
  if (!oldest.whole && !(encoded.valid && encoded.sequence == oldest.from)) return false;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    Take& next = **at;
    next.applied = true;
    next.previous.reset();
    const bool applied = apply(encoded, next);
    std::vector<qor::AnyBox>().swap(next.records);
    std::vector<Step>().swap(next.steps);
    if (!applied) return false;
    encoded.sequence = next.to;
    encoded.valid = true;
  }
  return true;
}

}  // namespace
}  // namespace followed_detail

using followed_detail::Encoded;
using followed_detail::Fragment;
using followed_detail::Take;

FollowedSnapshot::FollowedSnapshot(std::shared_ptr<Take> take, std::shared_ptr<Encoded> encoded)
    : take_(std::move(take)), encoded_(std::move(encoded)) {}

std::size_t FollowedSnapshot::size() const noexcept { return take_->size; }
bool FollowedSnapshot::whole() const noexcept { return take_->whole; }
std::size_t FollowedSnapshot::copied() const noexcept { return take_->copied; }

qor::Expected<std::string> FollowedSnapshot::to_json(
    const std::function<void(std::uint64_t key, std::string_view json)>& each) const {
  return join([&](const Fragment& fragment, std::string_view json) { each(fragment.key, json); });
}

qor::Expected<std::string> FollowedSnapshot::to_json_hashed(
    const std::function<void(std::uint64_t key, std::uint64_t hash)>& each) const {
  return join(
      [&](const Fragment& fragment, std::string_view) { each(fragment.key, fragment.hash); });
}

namespace {

// Brings `encoded` to `take`; false, with what it kept dropped and the next take made whole,
// when the edits could not be followed.
bool follow(Encoded& encoded, const std::shared_ptr<Take>& take) {
  if (followed_detail::catch_up(encoded, take)) return true;
  encoded.valid = false;
  encoded.fragments.clear();
  encoded.arena.clear();
  encoded.lost.store(true, std::memory_order_relaxed);
  return false;
}

}  // namespace

bool FollowedSnapshot::encode() const {
  std::lock_guard guard(encoded_->lock);
  // A newer snapshot encoded already holds this one's edits: nothing is lost.
  if (take_->applied) return encoded_->valid && encoded_->sequence == take_->to;
  if (!follow(*encoded_, take_)) return false;
  // The next text is about as long as the JSON kept, a little longer after an add.
  Encoded& encoded = *encoded_;
  std::size_t size = 2 + encoded.fragments.size();
  for (const Fragment& fragment : encoded.fragments) size += fragment.length;
  if (encoded.text_room.capacity() < size) {
    encoded.text_room.resize(size + size / 8);
    encoded.text_room.clear();
  }
  return true;
}

template <class Each>
qor::Expected<std::string> FollowedSnapshot::join(const Each& each) const {
  std::lock_guard guard(encoded_->lock);
  if (!follow(*encoded_, take_)) {
    return qor::Expected<std::string>::failure("the records' edits could not be followed");
  }
  Encoded& encoded = *encoded_;
  std::size_t live = 0;
  for (const Fragment& fragment : encoded.fragments) {
    if (fragment.failed) {
      return qor::Expected<std::string>::failure(std::string(encoded.json(fragment)));
    }
    if (fragment.missing) {
      encoded.valid = false;
      encoded.lost.store(true, std::memory_order_relaxed);
      return qor::Expected<std::string>::failure("the records' edits could not be followed");
    }
    live += fragment.length;
  }
  followed_detail::compact(encoded, live);
  std::string out = std::exchange(encoded.text_room, std::string());
  out.clear();
  out.reserve(2 + live + encoded.fragments.size());
  out += '[';
  bool first = true;
  for (const Fragment& fragment : encoded.fragments) {
    if (!first) out += ',';
    first = false;
    const std::string_view json = encoded.json(fragment);
    out += json;
    each(fragment, json);
  }
  out += ']';
  return out;
}

SnapshotFollower::SnapshotFollower(JsonHash hash) : encoded_(std::make_shared<Encoded>(hash)) {}

void SnapshotFollower::give_back(std::string text) const {
  std::lock_guard guard(encoded_->lock);
  if (text.capacity() > encoded_->text_room.capacity()) encoded_->text_room = std::move(text);
}

FollowedSnapshot SnapshotFollower::take(const StoreHandle& store) {
  auto take = std::make_shared<Take>();
  ReadSection s(*store.state);
  take->ops = s->ops;
  const bool lost = encoded_->lost.exchange(false, std::memory_order_relaxed);
  bool followed = false;
  if (last_ && !lost && last_->ops == s->ops) {
    std::unordered_map<Slot, std::size_t> copied;
    followed = s->edits.since(last_->to, [&](const EditLog::Entry& entry) {
      followed_detail::Step step{entry.edit};
      if (entry.edit.kind == ChangeKind::Insert || entry.edit.kind == ChangeKind::Field) {
        const qor::AnyBox& now = s->order.record(entry.slot);
        if (now.has_value()) {
          auto [at, fresh] = copied.try_emplace(entry.slot, take->records.size());
          if (fresh) take->records.push_back(s->ops->copy(now));
          step.record = at->second;
        }
      }
      take->steps.push_back(step);
    });
  }
  if (followed) {
    take->from = last_->to;
    take->previous = last_;
  } else {
    take->whole = true;
    take->steps.clear();
    take->records.clear();
    take->records.reserve(s->order.size());
    s->edits.start();
    s->order.for_each(
        [&](Slot slot) { take->records.push_back(s->ops->copy(s->order.record(slot))); });
  }
  take->to = s->edits.sequence();
  take->size = s->order.size();
  take->copied = take->records.size();
  last_ = take;
  return FollowedSnapshot(std::move(take), encoded_);
}

}  // namespace qor_model
