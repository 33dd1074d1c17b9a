// The section table mended change by change must answer exactly as a table read afresh from
// every row: a plain walk over the keys is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "lists/section_table.hpp"

namespace qor_core::section_table_test {
namespace {

// Every answer of a sectioned list computed by walking the keys.
struct Reference {
  std::vector<VisibleEntry> entries;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> headers;
  std::vector<std::uint64_t> row_to_visible;
  std::vector<std::optional<std::uint64_t>> header_key_at;  // by position

  explicit Reference(const std::vector<std::uint64_t>& keys) {
    std::map<std::uint64_t, std::uint64_t> seen;
    for (std::size_t row = 0; row < keys.size(); ++row) {
      if (row == 0 || keys[row] != keys[row - 1]) {
        headers.emplace_back(entries.size(), section_header_key(keys[row], seen[keys[row]]++));
        header_key_at.push_back(headers.back().second);
        entries.push_back({true, row});
      }
      row_to_visible.push_back(entries.size());
      header_key_at.emplace_back();
      entries.push_back({false, row});
    }
  }

  std::optional<SectionRange> range_at(std::uint64_t position) const {
    if (position >= entries.size() || entries[position].header) return std::nullopt;
    std::uint64_t h = 0;
    while (h < headers.size() && headers[h].first <= position) ++h;
    SectionRange range{headers[h - 1].first + 1, 0, h};
    range.last = h == headers.size() ? entries.size() - 1 : headers[h].first - 1;
    return range;
  }
};

SectionTable::KeyOf reader(const std::vector<std::uint64_t>& keys) {
  return [&keys](std::size_t row) { return keys.at(row); };
}

// The keys as runs the way a source may hand them: a run of one key may come split in several,
// with empty runs of another key between.
std::vector<SectionRun> runs_of(const std::vector<std::uint64_t>& keys, std::mt19937_64& random) {
  std::vector<SectionRun> runs;
  for (const std::uint64_t key : keys) {
    if (random() % 8 == 0) runs.push_back({key ^ 1, 0});
    if (runs.empty() || runs.back().key != key || random() % 4 == 0) runs.push_back({key, 0});
    ++runs.back().rows;
  }
  return runs;
}

SharedSectionRuns shared(const std::vector<SectionRun>& runs) {
  return std::make_shared<const SectionRuns>(runs);
}

// What the table answers at one visible position and at one row, against the reference.
void expect_position(SectionTable& table, const Reference& reference, std::uint64_t position) {
  const bool inside = position < reference.entries.size();
  ASSERT_EQ(table.entry_at(position),
            inside ? std::optional(reference.entries[position]) : std::nullopt)
      << "position " << position;
  ASSERT_EQ(table.range_at(position), reference.range_at(position)) << "position " << position;
  ASSERT_EQ(table.header_key_at(position),
            inside ? reference.header_key_at[position] : std::nullopt)
      << "position " << position;
}

void expect_row(SectionTable& table, const Reference& reference, std::size_t row) {
  ASSERT_EQ(table.visible_of_row(row), row < reference.row_to_visible.size()
                                           ? std::optional(reference.row_to_visible[row])
                                           : std::nullopt)
      << "row " << row;
}

void expect_counts(const SectionTable& table, const Reference& reference) {
  ASSERT_EQ(table.rows(), reference.row_to_visible.size());
  ASSERT_EQ(table.sections(), reference.headers.size());
  ASSERT_EQ(table.entry_count(), reference.entries.size());
}

// Every answer: this reads every run, so the table holds no runs of its source afterwards.
void expect_same(SectionTable& table, const std::vector<std::uint64_t>& keys, std::size_t step) {
  const Reference reference(keys);
  SCOPED_TRACE(testing::Message() << "step " << step << ", " << keys.size() << " rows");
  expect_counts(table, reference);
  // Looked up from the back first, so a table still holding its source's runs takes them in by a
  // lookup rather than by the full read-backs.
  for (std::uint64_t position = reference.entries.size() + 1; position-- > 0;) {
    expect_position(table, reference, position);
    if (testing::Test::HasFatalFailure()) return;
  }
  for (std::size_t row = 0; row <= keys.size(); ++row) {
    expect_row(table, reference, row);
    if (testing::Test::HasFatalFailure()) return;
  }
  ASSERT_EQ(table.all_entries(), reference.entries);
  ASSERT_EQ(table.all_headers(), reference.headers);
}

// A few answers at random places, which leave the source's later runs untaken.
void expect_some(SectionTable& table, const std::vector<std::uint64_t>& keys, std::size_t step,
                 std::mt19937_64& random) {
  const Reference reference(keys);
  SCOPED_TRACE(testing::Message() << "step " << step << ", " << keys.size() << " rows");
  expect_counts(table, reference);
  // Mostly near the top, as a list shown from its start reads it.
  auto near_top = [&](std::uint64_t end) { return random() % (random() % 4 == 0 ? end : 24); };
  for (int i = 0; i < 3; ++i) {
    expect_position(table, reference, near_top(reference.entries.size() + 1));
    expect_row(table, reference, static_cast<std::size_t>(near_top(keys.size() + 1)));
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(SectionTable, AnswersAsAFreshWalk) {
  SectionTable table;
  const std::vector<std::uint64_t> keys{0xA, 0xA, 0xB, 0xA};
  table.assign(keys.size(), reader(keys));
  // Two sections of key A get different header keys.
  EXPECT_EQ(table.all_headers(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                                     {0, section_header_key(0xA, 0)},
                                     {3, section_header_key(0xB, 0)},
                                     {5, section_header_key(0xA, 1)}}));
  expect_same(table, keys, 0);
  table.assign(0, reader(keys));
  expect_same(table, {}, 1);
  table.assign_runs(shared({{0xA, 2}, {0xB, 0}, {0xB, 1}, {0xA, 1}}));
  expect_same(table, keys, 2);
  table.assign_runs(shared({}));
  expect_same(table, {}, 3);
  table.assign_runs(nullptr);
  expect_same(table, {}, 4);
}

// Random inserts, removals, moves and replacements, each applied to the keys and told to the
// table; after each the table answers as a fresh walk. Few keys make runs merge, split and
// recur; many rows spread the runs over several blocks. Most steps look at a few places only, so
// runs read afresh from a source stay partly untaken while later changes land before, inside
// and after the part taken in.
TEST(SectionTable, ChangesMatchAFreshWalk) {
  const struct {
    std::size_t max_rows;
    std::uint64_t key_count;
    int steps;
  } cases[] = {{12, 2, 3000}, {300, 4, 3000}, {2500, 40, 3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "up to " << c.max_rows << " rows, " << c.key_count << " keys");
    std::mt19937_64 random(c.max_rows * 7919 + c.key_count);
    auto below = [&](std::size_t n) {
      return static_cast<std::size_t>(random() % static_cast<std::uint64_t>(n));
    };
    std::vector<std::uint64_t> keys;
    SectionTable table;
    table.assign(0, reader(keys));
    for (int step = 0; step < c.steps; ++step) {
      const std::size_t kind = below(10);
      const std::size_t rows = keys.size();
      if (kind == 0) {
        // Read afresh, as a reload does: every second time from the keys as runs.
        if (below(2) == 0) {
          table.assign(rows, reader(keys));
        } else {
          table.assign_runs(shared(runs_of(keys, random)));
        }
      } else if (kind <= 4 || rows == 0) {
        // Insert a few rows, often with their neighbour's key so that runs grow.
        const std::size_t at = below(rows + 1);
        const std::size_t room = rows > c.max_rows ? 0 : c.max_rows + 1 - rows;
        const std::size_t count = std::min<std::size_t>(1 + below(below(4) == 0 ? 40 : 3), room);
        std::vector<std::uint64_t> added;
        for (std::size_t i = 0; i < count; ++i) {
          const bool neighbour = rows > 0 && below(2) == 0;
          added.push_back(neighbour ? keys[std::min(at, rows - 1)] : below(c.key_count));
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        table.replace(at, 0, count, reader(keys));
      } else if (kind <= 7) {
        const std::size_t at = below(rows);
        const std::size_t count = 1 + below(std::min<std::size_t>(rows - at, 1 + below(30)));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at),
                   keys.begin() + static_cast<std::ptrdiff_t>(at + count));
        table.replace(at, count, 0, reader(keys));
      } else if (kind == 8) {
        // A move: out at one place, in at another.
        const std::size_t from = below(rows);
        const std::uint64_t key = keys[from];
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(from));
        table.replace(from, 1, 0, reader(keys));
        const std::size_t to = below(rows);
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(to), key);
        table.replace(to, 0, 1, reader(keys));
      } else {
        // Rows rewritten in place, with new keys.
        const std::size_t at = below(rows);
        const std::size_t count = 1 + below(std::min<std::size_t>(rows - at, 5));
        const std::size_t now = 1 + below(5);
        std::vector<std::uint64_t> fresh;
        for (std::size_t i = 0; i < now; ++i) fresh.push_back(below(c.key_count));
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(at),
                   keys.begin() + static_cast<std::ptrdiff_t>(at + count));
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
        table.replace(at, count, now, reader(keys));
      }
      if (below(16) == 0) {
        expect_same(table, keys, static_cast<std::size_t>(step));
      } else {
        expect_some(table, keys, static_cast<std::size_t>(step), random);
      }
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(SectionTable, OnlyTheAddedRowsAreRead) {
  std::vector<std::uint64_t> keys(1000);
  for (std::size_t row = 0; row < keys.size(); ++row) keys[row] = row / 10;
  SectionTable table;
  table.assign(keys.size(), reader(keys));
  std::vector<std::size_t> read;
  const SectionTable::KeyOf counting = [&](std::size_t row) {
    read.push_back(row);
    return keys.at(row);
  };
  keys.insert(keys.begin() + 500, 50);
  table.replace(500, 0, 1, counting);
  EXPECT_EQ(read, (std::vector<std::size_t>{500}));
  keys.erase(keys.begin() + 500, keys.begin() + 520);
  table.replace(500, 20, 0, counting);
  EXPECT_EQ(read, (std::vector<std::size_t>{500}));
  expect_same(table, keys, 0);
}

// A long list read from its source's runs: the counts cost nothing, the first screen and a
// change near it take in a few runs, a change further down the runs up to it, and the rest
// is taken only when something past them is asked.
TEST(SectionTable, SourceRunsAreTakenAsFarAsTheLookupsGo) {
  constexpr std::size_t kRuns = 10000;
  std::vector<std::uint64_t> keys(kRuns * 10);
  for (std::size_t row = 0; row < keys.size(); ++row) keys[row] = row / 10;
  std::mt19937_64 random(5);
  SectionTable table;
  table.assign_runs(shared(runs_of(keys, random)));
  EXPECT_EQ(table.sections(), kRuns);
  EXPECT_EQ(table.entry_count(), keys.size() + kRuns);
  EXPECT_EQ(table.runs_taken(), 0u);

  const Reference reference(keys);
  for (std::uint64_t position = 0; position < 20; ++position) {
    expect_position(table, reference, position);
  }
  EXPECT_LE(table.runs_taken(), kRuns / 100);
  keys.insert(keys.begin() + 15, 7);
  table.replace(15, 0, 1, reader(keys));
  EXPECT_LE(table.runs_taken(), kRuns / 100);

  keys.erase(keys.begin() + 50000);
  table.replace(50000, 1, 0, reader(keys));
  EXPECT_GE(table.runs_taken(), kRuns / 2);
  EXPECT_LE(table.runs_taken(), kRuns / 2 + kRuns / 100);
  expect_same(table, keys, 0);
  EXPECT_EQ(table.runs_taken(), kRuns);
}

}  // namespace
}  // namespace qor_core::section_table_test
