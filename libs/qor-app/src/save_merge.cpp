// The three-way merge of saved record lists by id.
#include "qor_app/save_merge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "qor/json_writer.hpp"

namespace qor_app {
namespace {

// A record of one side with what it is matched and compared by.
struct Entry {
  std::uint64_t id = 0;
  std::string json;
  const qor::AnyBox* record = nullptr;
};
using Entries = std::vector<Entry>;
using ById = std::map<std::uint64_t, const Entry*>;

qor::Expected<std::string> encode(const qor_model::RecordOps& ops, const qor::AnyBox& record) {
  std::string out;
  qor::JsonWriter writer(out);
  qor::Expected<qor::Unit> written = ops.encode(record, writer);
  if (!written.ok()) return qor::Expected<std::string>::failure(written.error());
  return out;
}

qor::Expected<Entries> entries_of(const qor_model::RecordOps& ops,
                                  const std::vector<qor::AnyBox>& records) {
  Entries entries;
  for (const qor::AnyBox& record : records) {
    qor::Expected<std::string> json = encode(ops, record);
    if (!json.ok()) return qor::Expected<Entries>::failure(json.error());
    entries.push_back({ops.key(record), std::move(json).value(), &record});
  }
  return entries;
}

ById by_id(const Entries& entries) {
  ById index;
  for (const Entry& entry : entries) index.insert_or_assign(entry.id, &entry);
  return index;
}

const Entry* find(const ById& index, std::uint64_t id) {
  auto at = index.find(id);
  return at == index.end() ? nullptr : at->second;
}

bool changed(const Entry& entry, const Entry* before) {
  return before == nullptr || before->json != entry.json;
}

// The records of a saved list as entries; an error when they cannot be read.
qor::Expected<Entries> read_side(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                 std::string_view text, std::vector<qor::AnyBox>& records) {
  qor::Expected<std::vector<qor::AnyBox>> read = (*codec.decode)(text);
  if (!read.ok()) return qor::Expected<Entries>::failure(read.error());
  records = std::move(read).value();
  return entries_of(ops, records);
}

}  // namespace

qor::Expected<MergedList> merge_saved_lists(const qor_model::RecordOps& ops,
                                            const SavedListCodec& codec,
                                            const std::optional<std::string>& base,
                                            const std::string& ours,
                                            const std::optional<std::string>& theirs) {
  using Result = qor::Expected<MergedList>;
  if (!theirs || theirs == base) return MergedList{ours, std::nullopt};
  std::vector<qor::AnyBox> their_records;
  qor::Expected<Entries> their_side = read_side(ops, codec, *theirs, their_records);
  if (!their_side.ok()) {
    return Result::failure("the list another window saved cannot be read: " +
                           their_side.error());
  }
  std::vector<qor::AnyBox> our_records;
  qor::Expected<Entries> our_side = read_side(ops, codec, ours, our_records);
  if (!our_side.ok()) return Result::failure(our_side.error());
  std::vector<qor::AnyBox> base_records;
  Entries base_side;
  if (base) {
    qor::Expected<Entries> read = read_side(ops, codec, *base, base_records);
    if (read.ok()) base_side = std::move(read).value();
  }
  const ById base_ids = by_id(base_side);
  const ById their_ids = by_id(their_side.value());
  const ById our_ids = by_id(our_side.value());

  std::uint64_t top = 0;
  for (const Entries* side : {&base_side, &our_side.value(), &their_side.value()}) {
    for (const Entry& entry : *side) top = std::max(top, entry.id);
  }
  std::vector<qor::AnyBox> merged;
  std::set<std::uint64_t> taken;
  for (const Entry& mine : our_side.value()) {
    const Entry* before = find(base_ids, mine.id);
    const Entry* other = find(their_ids, mine.id);
    if (before == nullptr && other != nullptr && other->json != mine.json) {
      // Both sides added a record under one id: this one moves, theirs keeps it.
      qor::AnyBox moved = ops.copy(*mine.record);
      (*codec.set_id)(moved, ++top);
      merged.push_back(std::move(moved));
      taken.insert(top);
      continue;
    }
    if (before == nullptr || changed(mine, before)) {
      merged.push_back(ops.copy(*mine.record));  // added or edited here
    } else if (other != nullptr) {
      merged.push_back(ops.copy(*other->record));  // edited there, or unchanged
    } else {
      continue;  // deleted there, unchanged here
    }
    taken.insert(mine.id);
  }
  for (const Entry& other : their_side.value()) {
    const Entry* before = find(base_ids, other.id);
    if (before != nullptr && find(our_ids, other.id) != nullptr) continue;  // merged above
    if (before != nullptr && !changed(other, before)) continue;  // deleted here, unchanged there
    if (taken.contains(other.id)) continue;                      // added alike on both sides
    merged.push_back(ops.copy(*other.record));
    taken.insert(other.id);
  }

  std::string text;
  qor::JsonWriter writer(text);
  writer.begin_array();
  for (const qor::AnyBox& record : merged) {
    qor::Expected<qor::Unit> written = ops.encode(record, writer);
    if (!written.ok()) return Result::failure(written.error());
  }
  writer.end_array();
  return MergedList{std::move(text), std::move(merged)};
}

}  // namespace qor_app
