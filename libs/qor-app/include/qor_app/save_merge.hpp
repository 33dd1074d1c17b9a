#pragma once
// Merging a saved list of records, by record id, with the list another process saved under the
// same key since this one last read or wrote it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor/function.hpp"

namespace qor_app {

// One record of a saved list: its id, and its own JSON text as the list holds it.
struct SavedRecord {
  std::uint64_t id = 0;
  std::string json;
  friend bool operator==(const SavedRecord&, const SavedRecord&) = default;
};

// What the merge needs of the application's record format. Both are called on the writer thread
// and must only read what they are given.
struct SavedListCodec {
  // The records of a saved list in order; an error when the text cannot be read.
  qor::SharedFn<qor::Expected<std::vector<SavedRecord>>(std::string_view text)> decode;
  // The JSON text of `record` with its id changed to `id`.
  qor::SharedFn<qor::Expected<std::string>(const SavedRecord& record, std::uint64_t id)> with_id;
};

// The list to write when `ours` is saved over `theirs`, both changed from `base` (none: the key
// held nothing). Records are matched by id: each side's additions are kept (one of theirs whose id
// one of ours took gets a new id above every id), an edit wins over no change and ours over
// theirs, and a deletion holds unless the other side edited the record. Ours keep their order,
// theirs follow. `ours` unchanged when `theirs` is `base`; an error when `theirs` (or `ours`)
// cannot be read. A `base` that cannot be read counts as empty.
qor::Expected<std::string> merge_saved_lists(const SavedListCodec& codec,
                                             const std::optional<std::string>& base,
                                             const std::string& ours,
                                             const std::optional<std::string>& theirs);

}  // namespace qor_app
