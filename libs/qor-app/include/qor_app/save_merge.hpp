#pragma once
// Merging a saved list of records, by record id, with the list another process saved under the
// same key since this one last read or wrote it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_model/model_store.hpp"

namespace qor_app {

// What a merge needs of the application's records beyond the store's own record operations.
// Both are called on the writer thread and must only touch what they are given.
struct SavedListCodec {
  // The records of a saved list in order, boxed as the store holds them; an error when the text
  // cannot be read.
  qor::SharedFn<qor::Expected<std::vector<qor::AnyBox>>(std::string_view text)> decode;
  // Gives `record` the id `id`, the key the store knows it by.
  qor::SharedFn<void(qor::AnyBox& record, std::uint64_t id)> set_id;
};

// The codec of a described record whose id is the member `id` (`saved_list_codec(&Note::id)`):
// a saved list is read with `qor_model::read_records_json`, and a record takes a new id in that
// member.
template <qor_model::DescribedRecord R>
SavedListCodec saved_list_codec(std::uint64_t R::*id) {
  using Records = qor::Expected<std::vector<qor::AnyBox>>;
  SavedListCodec codec;
  codec.decode = qor::share_fn<Records(std::string_view)>([](std::string_view text) -> Records {
    auto read = qor_model::read_records_json<R>(text);
    if (!read.ok()) return Records::failure(read.error());
    std::vector<qor::AnyBox> records;
    records.reserve(read.value().size());
    for (R& record : read.value()) records.push_back(qor::AnyBox::make<R>(std::move(record)));
    return records;
  });
  codec.set_id = qor::share_fn<void(qor::AnyBox&, std::uint64_t)>(
      [id](qor::AnyBox& record, std::uint64_t value) {
        if (R* typed = record.get_if<R>()) typed->*id = value;
      });
  return codec;
}

// Ids of this process's records that the saved list holds under other ids (another process had
// added a record under the same id first): its id here → its id in the saved list.
using MovedIds = std::map<std::uint64_t, std::uint64_t>;

// What a merge needs to know of the list a process last read or wrote: whether another list is
// that one, and each record's id with a hash of its JSON (what tells an edit). About 16 bytes a
// record instead of the list's text.
struct SavedListDigest {
  std::uint64_t text_hash = 0;
  std::size_t text_size = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> records;  // (id, JSON hash), by id
  friend bool operator==(const SavedListDigest&, const SavedListDigest&) = default;
};

// The digest of a saved list's text. Of a text that cannot be read, it holds no record (a base
// that cannot be read counts as empty) but still knows the text.
SavedListDigest digest_saved_list(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                                  std::string_view text);

// The same for a text decoded already, as `records`, or found unreadable (none), so that a long
// list is not decoded a second time for its digest.
SavedListDigest digest_decoded_list(const qor_model::RecordOps& ops, std::string_view text,
                                    const std::vector<qor::AnyBox>* records);

// The hash a digest keeps of a record's JSON.
std::uint64_t saved_record_hash(std::string_view json);

// Collects a list's digest from its records as they are encoded, so that the list need not be
// decoded again for it.
class SavedListDigester {
 public:
  // For a list of `records` records: room for them is made at once, so that the digest, kept
  // until the next save, has none left over from growing.
  explicit SavedListDigester(std::size_t records);
  // The record of `id`, encoded as `json`, in list order.
  void add(std::uint64_t id, std::string_view json);
  // The record of `id` whose JSON hashes to `hash` (by `saved_record_hash`), in list order.
  void add_hashed(std::uint64_t id, std::uint64_t hash);
  // The digest of the list whose text the records made.
  SavedListDigest finish(std::string_view text) &&;

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> records_;
};

// Whether a save writes `ours` as it is: nothing of it moved, and the key holds nothing or the
// list `base` stands for.
bool saved_list_unchanged(const std::optional<SavedListDigest>& base,
                          std::optional<std::string_view> theirs, const MovedIds& moved);

// The digest of `ours`: `made` when it is of that text (collected as it was encoded), else made
// from the text.
SavedListDigest digest_of_list(const qor_model::RecordOps& ops, const SavedListCodec& codec,
                               std::string_view ours, std::optional<SavedListDigest> made);

struct MergedList {
  std::string text;  // what to write
  std::string ours;  // this process's list alone, under the ids the saved list knows it by
  // The digest of `ours` (what the next merge takes as its base).
  std::optional<SavedListDigest> ours_digest;
};

// The list to write when `ours` is saved over `theirs`, both changed from `base` (none: the key
// held nothing). Records are matched by id (`RecordOps::key`) and compared by their JSON: each
// side's additions are kept, an edit wins over no change and ours over theirs, and a deletion
// holds unless the other side edited the record. When both sides added different records under
// one id, ours takes a new id above every id, kept in `moved` for the saves after this one; ours
// are written under their ids of `moved`. Ours keep their order, theirs follow. With no `theirs`
// (the key holds nothing) ours alone; `ours` unchanged when `theirs` is `base` or none and
// nothing moved; an error when `theirs` (or `ours`) cannot be read. A `base` that cannot be read
// counts as empty.
qor::Expected<MergedList> merge_saved_lists(const qor_model::RecordOps& ops,
                                            const SavedListCodec& codec,
                                            const std::optional<std::string>& base,
                                            const std::string& ours,
                                            const std::optional<std::string>& theirs,
                                            MovedIds& moved);
// As above, with the base known by its digest (what a process keeps between its saves), and
// the digest of `ours` when the caller made it as it encoded the list (else, or when it is of
// another text, it is made from `ours`).
qor::Expected<MergedList> merge_saved_lists(const qor_model::RecordOps& ops,
                                            const SavedListCodec& codec,
                                            const std::optional<SavedListDigest>& base,
                                            const std::string& ours,
                                            const std::optional<std::string>& theirs,
                                            MovedIds& moved,
                                            std::optional<SavedListDigest> ours_digest = {});

}  // namespace qor_app
