// What a change of a list's rows leaves for the keyboard focus, and the row the focus goes to.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "lists/list_focus.hpp"

namespace qor_toolkit_gtk::list_focus_test {
namespace {

using Splice = qor_core::ListUpdate::Splice;
using Row = std::optional<std::uint64_t>;
constexpr Row kNone = std::nullopt;

TEST(SplicedFocus, TheFocusedRowFollowsAMoveAndLeavesItsPlaceToTheRowsAfterIt) {
  struct Case {
    const char* name;
    std::vector<Splice> splices;
    Row focused;  // before the change, when the change takes it out
    Row rows_left_at;
    Row focused_moved_to;
  };
  const std::vector<Case> cases{
      {"the focused row deleted", {{2, 1, 0}}, 2, 2, kNone},
      {"the focused row deleted with rows after it", {{2, 3, 0}}, 3, 2, kNone},
      {"the focused row dragged down", {{1, 1, 0}, {3, 0, 1}}, 1, kNone, 3},
      {"the focused row replaced where it was", {{2, 1, 1}}, 2, kNone, 2},
      // A second change takes out a row before the focused row's place: the place moves up.
      {"a row before it deleted after", {{5, 1, 0}, {1, 1, 0}}, 5, 4, kNone},
      // The first change moves the focused row to 3, where the second takes it out.
      {"taken out by the second change", {{1, 1, 0}, {3, 1, 0}}, 4, 3, kNone},
      {"rows taken out, the focus elsewhere", {{2, 1, 0}}, kNone, 2, kNone},
      {"the first of two removals counts", {{6, 1, 0}, {2, 1, 0}}, kNone, 5, kNone},
      // A drag of a row the focus is not on takes nothing out for good.
      {"a row dragged, the focus elsewhere", {{1, 1, 0}, {3, 0, 1}}, kNone, kNone, kNone},
      {"rows added", {{2, 0, 2}}, kNone, kNone, kNone},
      {"no change", {}, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplicedFocus after = spliced_focus(c.splices, c.focused);
    EXPECT_EQ(after.rows_left_at, c.rows_left_at);
    EXPECT_EQ(after.focused_moved_to, c.focused_moved_to);
  }
}

TEST(RowTakingFocus, TheSelectedRowThenTheRowInTheDeletedOnesPlace) {
  struct Case {
    const char* name;
    Row selected;
    Row rows_left_at;
    std::uint64_t count;
    Row expected;
  };
  const std::vector<Case> cases{
      {"the selected row", 4, 1, 10, 4},
      {"the row in the place of those taken out", kNone, 1, 10, 1},
      {"the last row when they ended the list", kNone, 10, 10, 9},
      {"a selection past the end", 12, 3, 10, 3},
      {"neither: GTK's choice", kNone, kNone, 10, kNone},
      {"no rows", 0, 0, 0, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(row_taking_focus(c.selected, c.rows_left_at, c.count), c.expected);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_focus_test
