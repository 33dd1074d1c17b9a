/*
 * Exercises the list state behind a bound list and the operations that work on it. The state turns
 * the source's section keys into a sequence of headers and rows, and events, deletes, swipes,
 * reorders and first-visible reports rely on it to tell positions from row indices. Expected
 * results come from literal tables or from a second list bound afresh to the same keys. Row counts
 * are shared with the fixture and can be changed after binding, so several tests alter the data
 * first and then look at what the state makes of it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "list_test_support.hpp"
#include "lists/list_state.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_core::list_operations_test {
namespace {

class ListOperations : public qor_core_test::ListFixture {};

TEST_F(ListOperations, SectionsOpenOnEveryKeyChange) {
  constexpr std::uint64_t kA = 0xA;
  constexpr std::uint64_t kB = 0xB;
  const NodeId list = bound(sectioned({kA, kA, kB, kA}));
  const std::shared_ptr<ListState> state = list_state_of(list);
  ASSERT_TRUE(state);
  // Each entry says whether it is a header and which row it belongs to; a header names the first
  // row of its section. A returns after B and opens a third section instead of joining the first.
  EXPECT_EQ(state->entries(),
            (std::vector<VisibleEntry>{
                {true, 0}, {false, 0}, {false, 1}, {true, 2}, {false, 2}, {true, 3}, {false, 3}}));
  const auto& headers = state->headers();
  ASSERT_EQ(headers.size(), 3u);
  // The first member is the header's position among all entries, not its row: B starts at row 2
  // but stands at position 3.
  EXPECT_EQ(headers[0].first, 0u);
  EXPECT_EQ(headers[1].first, 3u);
  EXPECT_EQ(headers[2].first, 5u);
  // The second argument counts earlier sections with the same key. It keeps the two headers for A
  // apart, which would otherwise share one key.
  auto key = [](std::uint64_t s, std::uint64_t c) {
    return std::rotl(s ^ (c * 0x9E3779B97F4A7C15ULL), 29) ^ 0xD1B54A32D192ED03ULL;
  };
  EXPECT_EQ(headers[0].second, key(kA, 0));
  EXPECT_EQ(headers[1].second, key(kB, 0));
  EXPECT_EQ(headers[2].second, key(kA, 1));
  EXPECT_NE(headers[0].second, headers[2].second);
  EXPECT_EQ(state->header_key_at(5), key(kA, 1));
  // Position 4 is row 2, and rows have no header key.
  EXPECT_EQ(state->header_key_at(4), std::nullopt);

  // First and last position of the section's rows, then the number of headers before them.
  // Subtracting that number gives the row: position 2 - 1 is row 1, and position 6 - 3 is row 3.
  EXPECT_EQ(section_range(*state, 2), (SectionRange{1, 2, 1}));
  EXPECT_EQ(section_range(*state, 6), (SectionRange{6, 6, 3}));
  // A header belongs to no range, and neither does position 7, one past the last entry.
  EXPECT_EQ(section_range(*state, 3), std::nullopt);
  EXPECT_EQ(section_range(*state, 7), std::nullopt);
}

TEST_F(ListOperations, StateFollowsTheRowCount) {
  const NodeId list = bound(sectioned({1, 1, 1}));
  const std::shared_ptr<ListState> state = list_state_of(list);
  EXPECT_EQ(state->entries().size(), 4u);
  *rows = 0;
  // The same state object notices the new count by itself; nothing was bound again or announced.
  EXPECT_TRUE(state->entries().empty());
  // With no entries left, position 0 stands for no row and the event is dropped.
  EXPECT_EQ(translate_list_event(list.bits(), TreeEvent(TreeEvent::RowActivated{0})), std::nullopt);
}

// A change told with its place reads only the added rows; one that does not match the source's
// row count is read afresh. Either way the answers are those of a fresh read.
TEST_F(ListOperations, ToldChangesKeepTheSectionsOfAFreshRead) {
  auto keys = std::make_shared<std::vector<std::uint64_t>>(std::vector<std::uint64_t>{1, 1, 2, 2});
  // Counts every key lookup, which is how the test tells an update in place from a full read.
  auto reads = std::make_shared<std::size_t>(0);
  ListSource s = source(keys->size());
  s.sections =
      ListSource::Sections{qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
                               [keys, reads](std::size_t row) -> std::optional<std::uint64_t> {
                                 ++*reads;
                                 return keys->at(row);
                               }),
                           nullptr};
  const NodeId list = bound(std::move(s));
  const std::shared_ptr<ListState> state = list_state_of(list);
  // Binds a separate list to the keys as they are now and serves as the reference. It does not add
  // to reads, having its own key callback.
  auto fresh = [&] { return bound(sectioned(*keys)); };
  // Four rows and two headers. Asking for the count also makes the state read its keys once, so
  // that the changes below have something to update.
  ASSERT_EQ(state->entry_count(), 6u);

  // Row 2 inserted with key 1: the first section grows, the second stays.
  keys->insert(keys->begin() + 2, 1);
  *rows = keys->size();
  *reads = 0;
  // The arguments are the place, the rows removed and the rows added. Only the new row's key is
  // looked up.
  list_rows_changed(list, 2, 0, 1);
  EXPECT_EQ(*reads, 1u);
  EXPECT_EQ(state->entries(), list_state_of(fresh())->entries());
  EXPECT_EQ(state->headers(), list_state_of(fresh())->headers());

  // Rows 1-3 removed: the sections of key 1 and 2 now meet at row 1.
  keys->erase(keys->begin() + 1, keys->begin() + 4);
  *rows = keys->size();
  *reads = 0;
  list_rows_changed(list, 1, 3, 0);
  // Removing needs no lookups. The keys 1 1 1 2 2 become 1 2, and the first section shrinks to row
  // 0 while the second now starts at row 1.
  EXPECT_EQ(*reads, 0u);
  EXPECT_EQ(state->entries(),
            (std::vector<VisibleEntry>{{true, 0}, {false, 0}, {true, 1}, {false, 1}}));

  // A change whose counts do not add up to the source's rows: every row is read again.
  keys->push_back(2);
  keys->push_back(1);
  *rows = keys->size();
  *reads = 0;
  // The state knew two rows and is told of one more, which makes three, but the source has four.
  list_rows_changed(list, 0, 0, 1);
  EXPECT_EQ(state->entries(), list_state_of(fresh())->entries());
  EXPECT_EQ(state->headers(), list_state_of(fresh())->headers());
  // Entries and headers were both asked for, yet each key was read just once.
  EXPECT_EQ(*reads, keys->size());
}

// A source that hands its sections as runs is read by runs, not row by row; runs that do not
// add up to the rows (short, long, or long enough to wrap a sum) are not trusted, and the keys
// are read instead, as they are when the source hands none.
TEST_F(ListOperations, RunsStandForTheKeysWhenTheyAddUp) {
  const std::vector<std::uint64_t> keys{1, 1, 2, 2, 2, 1};
  // Each run is a key and a length, here adding up to 2 + 1 + 2 + 0 + 1 = 6 rows. The two
  // neighbouring runs of key 2 must join into one section, and the empty run must open none.
  const std::vector<SectionRun> matching{{1, 2}, {2, 1}, {2, 2}, {1, 0}, {1, 1}};
  // Adding 7 to the largest 64-bit value wraps round to 6, exactly the number of rows, so a plain
  // sum would accept the wrapping case.
  constexpr std::uint64_t kHuge = ~std::uint64_t{0};
  const struct {
    const char* name;
    std::optional<std::vector<SectionRun>> runs;
    bool read_by_runs;
  } cases[] = {
      {"none handed", std::nullopt, false},
      {"matching, with a split run and an empty one", matching, true},
      {"short", std::vector<SectionRun>{{1, 2}, {2, 3}}, false},
      {"long", std::vector<SectionRun>{{1, 2}, {2, 3}, {1, 2}}, false},
      {"wrapping", std::vector<SectionRun>{{1, kHuge}, {2, 7}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reads = std::make_shared<std::size_t>(0);
    ListSource s = source(keys.size());
    s.sections = ListSource::Sections{
        qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
            [keys, reads](std::size_t row) -> std::optional<std::uint64_t> {
              ++*reads;
              return keys.at(row);
            }),
        nullptr, qor::share_fn<SharedSectionRuns()>([runs = c.runs]() -> SharedSectionRuns {
          // A null pointer means that the source has no runs to give, and the keys are read
          // instead.
          if (!runs) return nullptr;
          return std::make_shared<const SectionRuns>(*runs);
        })};
    const std::shared_ptr<ListState> state = list_state_of(bound(std::move(s)));
    // Whichever way the sections were read, the result must equal that of a list which has only
    // keys. The read count below tells which way was taken.
    EXPECT_EQ(state->entries(), list_state_of(bound(sectioned(keys)))->entries());
    EXPECT_EQ(state->headers(), list_state_of(bound(sectioned(keys)))->headers());
    EXPECT_EQ(*reads, c.read_by_runs ? 0u : keys.size());
  }
}

TEST_F(ListOperations, EventsCarryRowIndices) {
  // A header at 0 and five rows: six entries.
  const NodeId list = bound(sectioned({1, 1, 1, 1, 1}));
  const auto translate = [&](TreeEvent event) { return translate_list_event(list.bits(), event); };
  // Position 0 is the header and 9 is past the end, so both fall out of the selection; position 2
  // is row 1.
  EXPECT_EQ(translate(TreeEvent::RowsSelected{{0, 2, 9}}), TreeEvent(TreeEvent::RowsSelected{{1}}));
  EXPECT_EQ(translate(TreeEvent::RowsSelected{{~std::uint64_t{0}, 5}}),
            TreeEvent(TreeEvent::RowsSelected{{4}}));
  EXPECT_EQ(translate(TreeEvent::Selected{3}), TreeEvent(TreeEvent::Selected{2}));
  // As a single selection the largest value passes unchanged, whereas the list of selected rows
  // above drops it.
  EXPECT_EQ(translate(TreeEvent::Selected{~std::uint64_t{0}}),
            TreeEvent(TreeEvent::Selected{~std::uint64_t{0}}));
  // A header cannot be selected, so the whole event is dropped rather than given some nearby row.
  EXPECT_EQ(translate(TreeEvent::Selected{0}), std::nullopt);
  EXPECT_EQ(translate(TreeEvent::RowActivated{1}), TreeEvent(TreeEvent::RowActivated{0}));
  // Six entries end at position 5, so 6 is the first one out of range.
  EXPECT_EQ(translate(TreeEvent::RowActivated{6}), std::nullopt);
  // Other kinds and plain lists pass unchanged.
  EXPECT_EQ(translate(TreeEvent::Clicked{}), TreeEvent(TreeEvent::Clicked{}));
  const NodeId plain_list = bound(source(3));
  EXPECT_EQ(translate_list_event(plain_list.bits(), TreeEvent(TreeEvent::RowActivated{2})),
            TreeEvent(TreeEvent::RowActivated{2}));
}

TEST_F(ListOperations, FirstVisibleIsReportedOncePerChange) {
  ListSource s = sectioned({1, 1, 2});
  s.report_first_visible = true;
  const NodeId list = bound(std::move(s));
  const auto reported = record_first_visible(list);
  // Positions: header, row 0, row 1, header (row 2), row 2; 9 is past the end.
  for (std::uint64_t position : {0, 1, 1, 2, 9, 3, 4, 1}) report_list_first_visible(list, position);
  // A report is made when the row differs from the one before. Positions 3 and 4 both mean row 2
  // and give a single report, and going back to position 1 reports row 0 again.
  EXPECT_EQ(*reported, (std::vector<double>{0, 1, 2, 0}));
  set_event_observer(nullptr);
}

TEST_F(ListOperations, FirstVisibleNeedsTheSourceToAskForIt) {
  const NodeId list = bound(source(3));
  std::size_t events = 0;
  // Counts events of every kind. It holds a reference to a local, so it has to be removed before
  // the test returns.
  set_event_observer(qor::share_fn<void(std::uint64_t, const TreeEvent&)>(
      [&](std::uint64_t, const TreeEvent&) { ++events; }));
  report_list_first_visible(list, 1);
  EXPECT_EQ(events, 0u);
  set_event_observer(nullptr);
}

TEST_F(ListOperations, DeleteRefusals) {
  const NodeId none = list_node();
  const NodeId fixed = bound(source(3));
  const NodeId guarded = bound(editable(3, 0, false));
  const NodeId open = bound(editable(3, 0, true));
  // The order of the checks shows in the second case: row 99 is out of range too, but the answer
  // is that the list cannot delete at all.
  const struct {
    NodeId node;
    std::size_t row;
    std::optional<std::string> answer;
  } cases[] = {{none, 0, "no list at this node"},
               {fixed, 99, "list is not deletable"},
               {open, 3, "row index out of bounds"},
               {guarded, 1, "delete denied by the guard"},
               {open, 1, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(script_list_delete(c.node, c.row), c.answer) << c.row;
  // The guard's value reaches the delete.
  EXPECT_EQ(*actions, (std::vector<std::string>{"delete 1 101"}));
}

TEST_F(ListOperations, SwipeRefusals) {
  const NodeId none = list_node();
  const NodeId plain_list = bound(source(3));
  const NodeId list = bound(editable(3, 0, true));
  // The expected label is optional: without it the action is chosen by index alone, and with it a
  // different label at that index refuses the swipe. Each row offers two actions, so index 2 is
  // the first that does not exist.
  const struct {
    NodeId node;
    std::size_t row;
    std::size_t action;
    std::optional<std::string> expected;
    std::string answer;
  } cases[] = {
      {none, 0, 0, std::nullopt, "no list at this node"},
      {plain_list, 0, 0, std::nullopt, "list has no swipe actions"},
      {list, 3, 0, std::nullopt, "row index out of bounds"},
      {list, 0, 2, std::nullopt, "no such action in this row's offer"},
      {list, 0, 1, "Archive", "the offer holds \"Flag\", expected \"Archive\" — not pressed"},
      {list, 2, 1, "Flag", "ok Flag"},
  };
  for (const auto& c : cases) {
    const qor::Expected<std::string> answer =
        script_list_swipe(c.node, c.row, true, c.action, c.expected);
    EXPECT_EQ(answer.ok() ? "ok " + answer.value() : answer.error(), c.answer);
  }
  // Just the accepted swipe ran; a refusal never reaches the source.
  EXPECT_EQ(*actions, (std::vector<std::string>{"swipe 2 1 true"}));
}

TEST_F(ListOperations, ReorderRefusalsAndCapping) {
  const NodeId none = list_node();
  const NodeId fixed = bound(source(3));
  // A guard that answers with nothing refuses the move.
  const NodeId denied = bound(editable(3, std::nullopt, true));
  // This guard answers 10, far beyond the three rows, and the target is capped at the last row, 2.
  const NodeId capped = bound(editable(3, 10, true));
  const struct {
    NodeId node;
    std::size_t from, to;
    std::string answer;
  } cases[] = {
      {none, 0, 1, "no list at this node"},          {fixed, 0, 1, "list is not reorderable"},
      {capped, 3, 0, "row index out of bounds"},     {capped, 0, 3, "row index out of bounds"},
      {denied, 0, 1, "reorder denied by the guard"}, {capped, 0, 1, "ok 2"}};
  for (const auto& c : cases) {
    const qor::Expected<std::size_t> answer = script_list_reorder(c.node, c.from, c.to);
    EXPECT_EQ(answer.ok() ? "ok " + std::to_string(answer.value()) : answer.error(), c.answer);
  }
  // The first entry is from the denied list and the other two from the capped one. Bounds are
  // checked first, so the calls with row 3 never ask the guard.
  EXPECT_EQ(*actions, (std::vector<std::string>{"guard 0 1", "guard 0 1", "move 0 2"}));
}

TEST_F(ListOperations, ReorderStaysInsideTheSection) {
  // Sections: rows 0-2 (visible 1-3), rows 3-4 (visible 5-6).
  auto with_guard = [&](std::optional<std::size_t> answer) {
    ListSource s = editable(5, answer, true);
    s.sections = sectioned({1, 1, 1, 2, 2}).sections;
    return bound(std::move(s));
  };
  const NodeId list = with_guard(1);
  // Row 4 is in the other section: the target clamps to the last row of row 0's section.
  const qor::Expected<std::size_t> moved = script_list_reorder(list, 0, 4);
  ASSERT_TRUE(moved.ok());
  // The guard's answer decides where the row lands, not the clamped target it was asked about.
  EXPECT_EQ(moved.value(), 1u);
  // Row 3 opens the second section. A target from the caller is clamped into the section, but a
  // guard's answer outside it refuses the move.
  const NodeId leaving = with_guard(3);
  const qor::Expected<std::size_t> refused = script_list_reorder(leaving, 0, 1);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "reorder would leave the row's section");
  // The last question has no move after it, so the refusal came before the source was touched.
  EXPECT_EQ(*actions, (std::vector<std::string>{"guard 0 2", "move 0 1", "guard 0 1"}));
}

TEST_F(ListOperations, AReorderOverrideAnswersInstead) {
  const NodeId list = bound(source(3));
  // The override takes effect even though this source has no reorder support, and its answer of 1
  // + 100 is returned uncapped although the list has three rows.
  set_reorder_override(list, qor::share_fn<qor::Expected<std::size_t>(std::size_t, std::size_t)>(
                                 [](std::size_t, std::size_t to) { return to + 100; }));
  EXPECT_EQ(script_list_reorder(list, 0, 1).value(), 101u);
  // Passing null removes the override, and the list's own refusal returns.
  set_reorder_override(list, nullptr);
  EXPECT_EQ(script_list_reorder(list, 0, 1).error(), "list is not reorderable");
}

}  // namespace
}  // namespace qor_core::list_operations_test
