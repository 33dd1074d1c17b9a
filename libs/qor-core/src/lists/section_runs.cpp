// A list of section runs as a source makes it: joined, without empty runs, with its total.
#include <limits>

#include "qor_core/lists.hpp"

namespace qor_core {

SectionRuns::SectionRuns(const std::vector<SectionRun>& runs) {
  runs_.reserve(runs.size());
  for (const SectionRun& run : runs) push(run);
}

void SectionRuns::push(SectionRun run) {
  if (run.rows == 0) return;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  // A sum that wrapped could match the row count with runs that do not.
  rows_ = run.rows > kMost - rows_ ? kMost : rows_ + run.rows;
  if (!runs_.empty() && runs_.back().key == run.key) {
    runs_.back().rows = run.rows > kMost - runs_.back().rows ? kMost : runs_.back().rows + run.rows;
    return;
  }
  runs_.push_back(run);
}

}  // namespace qor_core
