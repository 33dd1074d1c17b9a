// The three-way merge of saved record lists by id.
#include "qor_app/save_merge.hpp"

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>

#include "qor/hash.hpp"
#include "qor/json_writer.hpp"

namespace qor_app {
namespace {

// A record of one side with what it is matched and compared by.
struct Entry {
  std::uint64_t id = 0;
  // The record encoded again after decoding, not its bytes in the saved text, so differences of
  // layout between two saved lists do not count as edits.
  std::string json;
  // Points into the vector `read_side` filled, which must outlive the entry and not be resized.
  qor::AnyBox* record = nullptr;
};
using Entries = std::vector<Entry>;
using ById = std::map<std::uint64_t, const Entry*>;

// Keyed, so that no list can be made to collide with another on purpose more easily than by
// chance.
constexpr std::uint64_t kDigestKey0 = 0x716f722d6c697374;
constexpr std::uint64_t kDigestKey1 = 0x2d64696765737431;

// One hash for whole texts and single records; digests can be compared only while both sides are
// made with the same keys.
std::uint64_t text_hash(std::string_view text) {
  return qor::siphash13(kDigestKey0, kDigestKey1, text);
}

// (id, JSON hash) pairs in list order, sorted by id; of one id, the later record wins, as it
// does in an index of the entries.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_by_id(
    std::vector<std::pair<std::uint64_t, std::uint64_t>> records) {
  // The sort must be stable: it leaves equal ids in list order, so the loop below can keep the
  // later one. (7,a) (3,b) (7,c) sorts to (3,b) (7,a) (7,c) and ends as (3,b) (7,c).
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t kept = 0;
  for (std::size_t at = 0; at < records.size(); ++at) {
    if (kept > 0 && records[kept - 1].first == records[at].first) {
      records[kept - 1] = records[at];
    } else {
      records[kept++] = records[at];
    }
  }
  records.resize(kept);
  return records;
}

SavedListDigest digest_of(std::string_view text, const Entries& entries) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hashes;
  hashes.reserve(entries.size());
  for (const Entry& entry : entries) hashes.emplace_back(entry.id, text_hash(entry.json));
  return SavedListDigest{text_hash(text), text.size(), sorted_by_id(std::move(hashes))};
}

// The size is compared first, so a text of another length is told apart without being hashed.
bool is_text_of(const SavedListDigest& digest, std::string_view text) {
  return digest.text_size == text.size() && digest.text_hash == text_hash(text);
}

// The JSON hash the base holds for `id`; none when it has no such record.
std::optional<std::uint64_t> base_hash(const SavedListDigest& base, std::uint64_t id) {
  // The binary search relies on the order `sorted_by_id` gave the records.
  const auto at =
      std::lower_bound(base.records.begin(), base.records.end(), id,
                       [](const auto& record, std::uint64_t x) { return record.first < x; });
  if (at == base.records.end() || at->first != id) return std::nullopt;
  return at->second;
}

qor::Expected<std::string> encode(const qor_model::RecordOps& ops, const qor::AnyBox& record) {
  std::string out;
  qor::JsonWriter writer(out);
  qor::Expected<qor::Unit> written = ops.encode(record, writer);
  if (!written.ok()) return qor::Expected<std::string>::failure(written.error());
  return out;
}

// One record that fails to encode fails the whole list, so a list with records left out is never
// returned.
qor::Expected<std::string> encode_list(const qor_model::RecordOps& ops,
                                       const std::vector<const qor::AnyBox*>& records) {
  std::string text;
  qor::JsonWriter writer(text);
  writer.begin_array();
  for (const qor::AnyBox* record : records) {
    qor::Expected<qor::Unit> written = ops.encode(*record, writer);
    if (!written.ok()) return qor::Expected<std::string>::failure(written.error());
  }
  writer.end_array();
  return text;
}

// The index points into `entries`, which must not grow while it is used, and holds the ids of the
// moment: build it again after records move.
ById by_id(const Entries& entries) {
  ById index;
  for (const Entry& entry : entries) index.insert_or_assign(entry.id, &entry);
  return index;
}

const Entry* find(const ById& index, std::uint64_t id) {
  auto at = index.find(id);
  return at == index.end() ? nullptr : at->second;
}

// A record the base does not know counts as changed, which is how an added one is told.
bool changed(const Entry& entry, std::optional<std::uint64_t> before) {
  return !before || *before != text_hash(entry.json);
}

// The records of a saved list as entries; an error when they cannot be read.
qor::Expected<Entries> read_side(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                 std::string_view text, std::vector<qor::AnyBox>& records) {
  qor::Expected<std::vector<qor::AnyBox>> read = (*codec.decode)(text);
  if (!read.ok()) return qor::Expected<Entries>::failure(read.error());
  // Handed to the caller before any entry is made, since the entries point at the elements of this
  // vector.
  records = std::move(read).value();
  Entries entries;
  for (qor::AnyBox& record : records) {
    qor::Expected<std::string> json = encode(ops, record);
    if (!json.ok()) return qor::Expected<Entries>::failure(json.error());
    entries.push_back({ops.key(record), std::move(json).value(), &record});
  }
  return entries;
}

// Gives the entry's record a new id.
qor::Expected<qor::Unit> move_entry(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                    Entry& entry, std::uint64_t id) {
  (*codec.set_id)(*entry.record, id);
  // The JSON is made again with the new id, as later comparisons and digests go by it; the entry
  // takes both only once encoding succeeded.
  qor::Expected<std::string> json = encode(ops, *entry.record);
  if (!json.ok()) return qor::Expected<qor::Unit>::failure(json.error());
  entry.id = id;
  entry.json = std::move(json).value();
  return qor::Unit{};
}

// Puts this process's records under the ids the saved list knows them by: those moved before,
// and any other that now falls on one of those.
qor::Expected<qor::Unit> apply_moves(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                     Entries& ours, MovedIds& moved, std::uint64_t& top) {
  // Ids given out by earlier moves. Those given out in the loop need not be added: they lie above
  // every id seen so far.
  std::set<std::uint64_t> targets;
  for (const auto& [from, to] : moved) targets.insert(to);
  for (Entry& entry : ours) {
    const auto known = moved.find(entry.id);
    // With 5 moved to 9 earlier, our record 5 becomes 9 again. A record this process itself
    // created as 9 would now meet it, so it goes to a fresh id, say 12, and 9 to 12 is remembered
    // for the next save.
    const bool falls_on_moved = known == moved.end() && targets.contains(entry.id);
    if (known == moved.end() && !falls_on_moved) continue;
    const std::uint64_t from = entry.id;
    // `top` must come in at or above every id in use, so that the next one up is free.
    const std::uint64_t to = falls_on_moved ? ++top : known->second;
    if (qor::Expected<qor::Unit> done = move_entry(ops, codec, entry, to); !done.ok()) return done;
    if (falls_on_moved) moved.insert_or_assign(from, to);
  }
  return qor::Unit{};
}

}  // namespace

SavedListDigester::SavedListDigester(std::size_t records) { records_.reserve(records); }

void SavedListDigester::add(std::uint64_t id, std::string_view json) {
  records_.emplace_back(id, text_hash(json));
}

// `hash` must come from `saved_record_hash`; with any other, an untouched record would look edited
// in the next merge.
void SavedListDigester::add_hashed(std::uint64_t id, std::uint64_t hash) {
  records_.emplace_back(id, hash);
}

std::uint64_t saved_record_hash(std::string_view json) { return text_hash(json); }

// Uses up the collected records. `text` must be the list they were encoded into, as it is later
// recognised by its size and hash.
SavedListDigest SavedListDigester::finish(std::string_view text) && {
  return SavedListDigest{text_hash(text), text.size(), sorted_by_id(std::move(records_))};
}

namespace {

// The digest of `text` decoded as `records`; records held as their own are freed as they go.
template <class Records>
SavedListDigest digest_of_records(const qor_model::RecordOps& ops, std::string_view text,
                                  Records& records) {
  // Record by record, without keeping their JSON: the list may be long.
  SavedListDigest digest{text_hash(text), text.size(), {}};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hashes;
  hashes.reserve(records.size());
  std::string json;
  for (auto& record : records) {
    json.clear();
    qor::JsonWriter writer(json);
    // The digest still recognises its text but knows no records, so a merge against it takes every
    // record as added and none as deleted.
    if (!ops.encode(record, writer).ok()) return digest;
    hashes.emplace_back(ops.key(record), text_hash(json));
    // Only for a list handed over for this; a const list stays whole for its owner.
    if constexpr (!std::is_const_v<Records>) record = qor::AnyBox();
  }
  digest.records = sorted_by_id(std::move(hashes));
  return digest;
}

}  // namespace

SavedListDigest digest_saved_list(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                  std::string_view text) {
  qor::Expected<std::vector<qor::AnyBox>> records = (*codec.decode)(text);
  if (!records.ok()) return SavedListDigest{text_hash(text), text.size(), {}};
  return digest_of_records(ops, text, records.value());
}

SavedListDigest digest_decoded_list(const qor_model::RecordOps& ops, std::string_view text,
                                    const std::vector<qor::AnyBox>* records) {
  // Null gives the same digest as a text that does not decode.
  if (records == nullptr) return SavedListDigest{text_hash(text), text.size(), {}};
  return digest_of_records(ops, text, *records);
}

bool saved_list_unchanged(const std::optional<SavedListDigest>& base,
                          std::optional<std::string_view> theirs, const MovedIds& moved) {
  // An earlier move always forces the full merge, because this process's list still carries the
  // old ids. Without moves, an absent stored list counts as unchanged, but a stored one found
  // without a base does not.
  return moved.empty() && (!theirs || (base && is_text_of(*base, *theirs)));
}

SavedListDigest digest_of_list(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                               std::string_view ours, std::optional<SavedListDigest> made) {
  // A ready digest is taken only if it belongs to this very text; otherwise the list is decoded
  // and hashed.
  if (made && is_text_of(*made, ours)) return std::move(*made);
  return digest_saved_list(ops, codec, ours);
}

qor::Expected<MergedList> merge_saved_lists(const qor_model::RecordOps& ops,
                                            const SavedListCodec& codec,
                                            const std::optional<std::string>& base,
                                            const std::string& ours,
                                            const std::optional<std::string>& theirs,
                                            MovedIds& moved) {
  std::optional<SavedListDigest> digest;
  if (base) digest = digest_saved_list(ops, codec, *base);
  return merge_saved_lists(ops, codec, digest, ours, theirs, moved);
}

// Merges by id in three steps: our records go under their saved ids, clashing additions get new
// ones, then each record is picked by comparing both sides with the base. Moves are entered in
// `moved` as they happen, so it may have grown even when a later step fails.
qor::Expected<MergedList> merge_saved_lists(const qor_model::RecordOps& ops,
                                            const SavedListCodec& codec,
                                            const std::optional<SavedListDigest>& base,
                                            const std::string& ours,
                                            const std::optional<std::string>& theirs,
                                            MovedIds& moved,
                                            std::optional<SavedListDigest> ours_digest) {
  using Result = qor::Expected<MergedList>;
  if (saved_list_unchanged(base, theirs, moved)) {
    // The digest first: the copies of the list are not held while its records are decoded.
    SavedListDigest digest = digest_of_list(ops, codec, ours, std::move(ours_digest));
    return MergedList{ours, ours, std::move(digest)};
  }
  std::vector<qor::AnyBox> our_records;
  qor::Expected<Entries> our_read = read_side(ops, codec, ours, our_records);
  if (!our_read.ok()) return Result::failure(our_read.error());
  std::vector<qor::AnyBox> their_records;
  Entries their_side;
  if (theirs) {
    qor::Expected<Entries> read = read_side(ops, codec, *theirs, their_records);
    if (!read.ok()) {
      return Result::failure("the list another window saved cannot be read: " + read.error());
    }
    their_side = std::move(read).value();
  }
  Entries& our_side = our_read.value();
  // Without a base nothing can be told as deleted: records found on one side only are all kept.
  const SavedListDigest no_base;
  const SavedListDigest& base_side = base ? *base : no_base;
  // Highest id in the base, on either side or given out by a move. The base counts too: a fresh id
  // equal to one deleted since would be taken for that old record.
  std::uint64_t top = 0;
  for (const auto& record : base_side.records) top = std::max(top, record.first);
  for (const Entries* side : {&our_side, &their_side}) {
    for (const Entry& entry : *side) top = std::max(top, entry.id);
  }
  for (const auto& [from, to] : moved) top = std::max(top, to);
  // Must come before any matching, so that both sides speak of a record by the same id.
  if (qor::Expected<qor::Unit> done = apply_moves(ops, codec, our_side, moved, top); !done.ok()) {
    return Result::failure(done.error());
  }
  const ById their_ids = by_id(their_side);

  // Both sides added different records under one id: ours moves, theirs keeps it.
  for (Entry& mine : our_side) {
    const Entry* other = find(their_ids, mine.id);
    // An id in the base is one record both sides know, so differing JSON there is an edit, not a
    // clash; equal JSON is the same addition made twice.
    if (base_hash(base_side, mine.id) || other == nullptr || other->json == mine.json) {
      continue;
    }
    // If the highest id was 5 and both sides added a different 5, ours becomes 6 and `moved` gets
    // 5 to 6.
    const std::uint64_t from = mine.id;
    if (qor::Expected<qor::Unit> done = move_entry(ops, codec, mine, ++top); !done.ok()) {
      return Result::failure(done.error());
    }
    // The id this process knows the record by is the one before any earlier move.
    std::uint64_t original = from;
    // With 5 already moved to 6 and 6 now clashing, the entry for 5 is changed to 7. An entry from
    // 6 would miss the record next time, as this process still calls it 5.
    for (const auto& [here, there] : moved) {
      if (there == from) original = here;
    }
    moved.insert_or_assign(original, mine.id);
  }
  const ById our_ids = by_id(our_side);

  std::vector<const qor::AnyBox*> mine_alone;
  for (const Entry& mine : our_side) mine_alone.push_back(mine.record);
  qor::Expected<std::string> alone = encode_list(ops, mine_alone);
  if (!alone.ok()) return Result::failure(alone.error());
  // The next base covers our records alone, not the merged text. Say the other side added 2: the
  // merged text holds it, our list does not. Were 2 in the base, the next save would take it as
  // deleted here and drop it.
  SavedListDigest alone_digest = digest_of(alone.value(), our_side);
  // With no stored list, this is reached only because of earlier moves: our list is written under
  // its moved ids.
  if (!theirs) return MergedList{alone.value(), alone.value(), std::move(alone_digest)};

  // Our order comes first, then what only the other side has. Base 1, 2, 3; ours 1 and an edited
  // 3; theirs 1, an edited 2, 3 and a new 4: the result is 1, our 3, their 2, then 4.
  std::vector<const qor::AnyBox*> merged;
  std::set<std::uint64_t> taken;
  for (const Entry& mine : our_side) {
    const std::optional<std::uint64_t> before = base_hash(base_side, mine.id);
    const Entry* other = find(their_ids, mine.id);
    // An edit here wins over an edit or a deletion there; records are taken whole, not merged
    // field by field.
    if (changed(mine, before)) {
      merged.push_back(mine.record);  // added or edited here
    } else if (other != nullptr) {
      merged.push_back(other->record);  // edited there, or unchanged
    } else {
      continue;  // deleted there, unchanged here
    }
    taken.insert(mine.id);
  }
  for (const Entry& other : their_side) {
    const std::optional<std::uint64_t> before = base_hash(base_side, other.id);
    if (before && find(our_ids, other.id) != nullptr) continue;  // merged above
    // A record deleted here but edited there passes this test and comes back, so that the edit is
    // not lost.
    if (before && !changed(other, before)) continue;             // deleted here, unchanged there
    if (taken.contains(other.id)) continue;                      // added alike on both sides
    merged.push_back(other.record);
    taken.insert(other.id);
  }
  qor::Expected<std::string> text = encode_list(ops, merged);
  if (!text.ok()) return Result::failure(text.error());
  return MergedList{std::move(text).value(), std::move(alone).value(), std::move(alone_digest)};
}

}  // namespace qor_app
