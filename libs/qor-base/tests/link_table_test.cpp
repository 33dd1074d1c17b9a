/*
 * Checks tables put together from functions that each return a span of records. Installing names
 * the functions in order, and reading the records fixes the table from then on. A second
 * installation, or one after the first read, panics.
 */
#include "qor/link_table.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "qor/panic.hpp"

namespace link_table_test {
namespace {

// Each test uses its own record type: the tables are process-wide.
struct Ordered {
  int n;
};
struct Unfilled {
  int n;
};
struct Twice {
  int n;
};
struct Late {
  int n;
};

std::span<const Ordered> first_part() {
  // Static storage, because the span returned only refers to the array.
  static constexpr std::array<Ordered, 2> kRecords{{{1}, {2}}};
  return kRecords;
}
std::span<const Ordered> empty_part() { return {}; }
std::span<const Ordered> second_part() {
  static constexpr std::array<Ordered, 1> kRecords{{{3}}};
  return kRecords;
}

TEST(LinkTable, ConcatenatesContributionsInTheOrderGiven) {
  // The order of this list decides, not the order of definition: 3 comes first, the empty part
  // adds nothing, then 1 and 2 follow.
  qor::LinkTable<Ordered>::install({&second_part, &empty_part, &first_part});
  std::vector<int> seen;
  for (const Ordered& r : qor::LinkTable<Ordered>::records()) seen.push_back(r.n);
  EXPECT_EQ(seen, (std::vector<int>{3, 1, 2}));
  // Frozen: the same storage every time.
  EXPECT_EQ(qor::LinkTable<Ordered>::records().data(), qor::LinkTable<Ordered>::records().data());
}

TEST(LinkTable, EmptyWhenNothingWasInstalled) {
  EXPECT_TRUE(qor::LinkTable<Unfilled>::records().empty());
}

std::span<const Twice> twice_part() { return {}; }
std::span<const Late> late_part() { return {}; }

// Reading `Late` is enough to close its table, even though nothing had been installed.
TEST(LinkTable, InstallingTwiceOrAfterTheFirstReadPanics) {
  qor::LinkTable<Twice>::install({&twice_part});
  EXPECT_THROW(qor::LinkTable<Twice>::install({&twice_part}), qor::Panic);
  (void)qor::LinkTable<Late>::records();
  EXPECT_THROW(qor::LinkTable<Late>::install({&late_part}), qor::Panic);
}

}  // namespace
}  // namespace link_table_test
