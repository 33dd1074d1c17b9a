// The three-way merge of saved record lists by id.
#include "qor_app/save_merge.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace qor_app {
namespace {

using Records = std::vector<SavedRecord>;
using ById = std::map<std::uint64_t, const SavedRecord*>;

ById by_id(const Records& records) {
  ById index;
  for (const SavedRecord& record : records) index.insert_or_assign(record.id, &record);
  return index;
}

const SavedRecord* find(const ById& index, std::uint64_t id) {
  auto at = index.find(id);
  return at == index.end() ? nullptr : at->second;
}

bool changed(const SavedRecord& record, const SavedRecord* before) {
  return before == nullptr || before->json != record.json;
}

std::string join(const Records& records) {
  std::string text = "[";
  for (const SavedRecord& record : records) {
    if (text.size() > 1) text += ',';
    text += record.json;
  }
  text += ']';
  return text;
}

}  // namespace

qor::Expected<std::string> merge_saved_lists(const SavedListCodec& codec,
                                             const std::optional<std::string>& base,
                                             const std::string& ours,
                                             const std::optional<std::string>& theirs) {
  if (theirs == base || !theirs) return ours;
  qor::Expected<Records> their_records = (*codec.decode)(*theirs);
  if (!their_records.ok()) {
    return qor::Expected<std::string>::failure("the list saved by another window: " +
                                               their_records.error());
  }
  qor::Expected<Records> our_records = (*codec.decode)(ours);
  if (!our_records.ok()) return qor::Expected<std::string>::failure(our_records.error());
  Records base_records;
  if (base) {
    qor::Expected<Records> read = (*codec.decode)(*base);
    if (read.ok()) base_records = std::move(read).value();
  }
  const ById base_ids = by_id(base_records);
  const ById their_ids = by_id(their_records.value());
  const ById our_ids = by_id(our_records.value());

  Records merged;
  std::set<std::uint64_t> taken;
  std::uint64_t top = 0;
  for (const Records* list : {&base_records, &our_records.value(), &their_records.value()}) {
    for (const SavedRecord& record : *list) top = std::max(top, record.id);
  }
  for (const SavedRecord& mine : our_records.value()) {
    const SavedRecord* before = find(base_ids, mine.id);
    const SavedRecord* other = find(their_ids, mine.id);
    if (before == nullptr || changed(mine, before)) {
      merged.push_back(mine);  // added or edited here
    } else if (other != nullptr) {
      merged.push_back(*other);  // edited there, or unchanged
    } else {
      continue;  // deleted there, unchanged here
    }
    taken.insert(mine.id);
  }
  for (const SavedRecord& other : their_records.value()) {
    const SavedRecord* before = find(base_ids, other.id);
    if (before != nullptr && find(our_ids, other.id) != nullptr) continue;  // merged above
    if (before != nullptr && !changed(other, before)) continue;  // deleted here, unchanged there
    if (!taken.contains(other.id)) {
      merged.push_back(other);
      taken.insert(other.id);
      continue;
    }
    // Both sides added a record under one id: theirs takes a new one.
    qor::Expected<std::string> moved = (*codec.with_id)(other, ++top);
    if (!moved.ok()) return qor::Expected<std::string>::failure(moved.error());
    merged.push_back({top, std::move(moved).value()});
    taken.insert(top);
  }
  return join(merged);
}

}  // namespace qor_app
