// The reorder and regroup rules over small sidebars: five sections s0-s4 whose groups g1 and g2
// open at s0 and s3 (display: 0 header g1, 1 s0, 2 s1, 3 s2, 4 header g2, 5 s3, 6 s4), headerless
// sidebars, and hostile positions. Every refusal is one of the ten fixed texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/panic.hpp"
#include "qor_pieces/nav/sidebar_rules.hpp"

namespace qor_pieces_test::sidebar_rules_test {
namespace {

using qor_pieces::Allowed;
using qor_pieces::Denied;
using qor_pieces::RegroupOutcome;
using qor_pieces::RegroupPlan;
using qor_pieces::ReorderOutcome;
using qor_pieces::RowMobility;
using qor_pieces::SectionValue;
using qor_pieces::SidebarModel;
using qor_pieces::SidebarRefusal;
using qor_pieces::Unchanged;
using Mobilities = std::map<std::string, RowMobility>;
using Headers = std::vector<std::optional<std::string>>;

// The largest 64-bit position: adding one to it wraps to 0, so a bounds check that computes
// position + 1 before comparing would let it through.
constexpr std::uint64_t kFarAway = std::numeric_limits<std::uint64_t>::max();
constexpr auto kFixed = RowMobility::Fixed;
constexpr auto kSorted = RowMobility::Sorted;

// Takes the keys by value, so each string can be moved into its section instead of copied.
std::vector<SectionValue> sections_named(std::vector<std::string> keys) {
  std::vector<SectionValue> sections;
  for (std::string& key : keys) sections.emplace_back(std::move(key));
  return sections;
}

// A policy from a table; unlisted sections are movable. Counts its calls.
struct Policy {
  // Inside the initializer the name table means the parameter, which hides the member, so it is
  // the argument that gets moved in.
  explicit Policy(Mobilities table = {}) : table(std::move(table)) {}
  // The returned function captures this, so the Policy has to outlive it and stay at the same
  // address. That is why the tests keep a named Policy beside the call and read calls from it
  // afterwards.
  qor_pieces::MobilityFn fn() {
    return qor::share_fn<RowMobility(const SectionValue&)>([this](const SectionValue& s) {
      ++calls;
      const auto found = table.find(s.key());
      return found == table.end() ? RowMobility::Movable : found->second;
    });
  }
  Mobilities table;
  int calls = 0;
};

// Records each on_reorder call as "moved>target".
struct Moves {
  // Captures this like Policy::fn, so the Moves object must outlive the function. An empty calls
  // list after a check shows that the callback did not run.
  qor_pieces::OnReorder fn() {
    return qor::share_fn<void(SectionValue, SectionValue)>(
        [this](SectionValue moved, SectionValue target) {
          calls.push_back(moved.key() + ">" + target.key());
        });
  }
  std::vector<std::string> calls;
};

// Built from sections_named during static initialization, so the tests can share it as a constant.
// Section si stands at index i, while its display position also counts the headers above it: s3
// has index 3 but position 5.
const std::vector<SectionValue> kFive = sections_named({"s0", "s1", "s2", "s3", "s4"});
const Headers kFiveHeaders{"Group 1", std::nullopt, std::nullopt, "Group 2"};  // s4: past the end

// The three lists run in parallel, one slot for each section. A true flag at index 0 and 3 opens a
// group there, and the same slot in the last list holds that group's key.
SidebarModel five_model() {
  return {kFive, {true, false, false, true, false}, {"g1", {}, {}, "g2", {}}};
}

Denied denied(SidebarRefusal refusal) { return Denied{refusal}; }

// Builds an expected plan. An empty before means the end of the group, and an empty group means
// rows whose header is absent or has no key.
RegroupPlan plan(std::optional<std::string> group, std::string moved,
                 std::optional<std::string> before) {
  RegroupPlan p{std::move(group), SectionValue(std::move(moved)), std::nullopt};
  if (before) p.before = SectionValue(std::move(*before));
  return p;
}

TEST(SidebarRules, RefusalTextsAreExact) {
  // The lengths follow the numeric values of SidebarRefusal, since the loop casts the index to the
  // enum. Adding or reordering a refusal means changing this list in the same way.
  const std::size_t lengths[] = {62, 61, 59, 42, 49, 48, 45, 62, 46, 56};
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    EXPECT_EQ(qor_pieces::to_text(static_cast<SidebarRefusal>(i)).size(), lengths[i]) << i;
  }
  EXPECT_EQ(qor_pieces::to_text(SidebarRefusal::ReorderFixedOrOutOfRange),
            "reorder denied: the row is fixed or the target is out of range");
  EXPECT_EQ(qor_pieces::to_text(SidebarRefusal::RegroupSortedOrder),
            "regroup denied: the row keeps its section's sorted order");
}

// Positions here are display positions 0 to 6, headers included. The cases keep two refusals
// apart: a bad dragged row or a target past the end is out of range, while a header or fixed row
// on the path or at the target is in the way.
TEST(SidebarRules, CheckReorder) {
  const auto out_of_range = denied(SidebarRefusal::ReorderFixedOrOutOfRange);
  const auto in_the_way = denied(SidebarRefusal::ReorderInTheWay);
  const struct {
    // For 2 to 5 the path is 3, 4, 5 and entry 4 is the header g2, so the move is refused. A
    // sorted row may still be reordered, as 1 to 3 with s0 sorted shows, and dropping a row on
    // itself is allowed without calling on_reorder.
    std::uint64_t from, to;
    Mobilities mobility;
    ReorderOutcome expected;
    std::vector<std::string> moves;
  } cases[] = {
      {1, 3, {}, Allowed{3}, {"s0>s2"}},
      {3, 3, {}, Allowed{3}, {}},
      {0, 2, {}, out_of_range, {}},  // a header is dragged
      {1, 7, {}, out_of_range, {}},  // past the end
      {1, kFarAway, {}, out_of_range, {}},
      {kFarAway, 1, {}, out_of_range, {}},
      {2, 3, {{"s1", kFixed}}, out_of_range, {}},  // a fixed row
      {2, 5, {}, in_the_way, {}},                  // across the header g2
      {1, 0, {}, in_the_way, {}},                  // onto the first header
      {6, 4, {}, in_the_way, {}},                  // onto a header from below
      {1, 3, {{"s1", kFixed}}, in_the_way, {}},    // across a fixed row
      {3, 1, {{"s0", kFixed}}, in_the_way, {}},    // onto a fixed row
      {1, 3, {{"s0", kSorted}}, Allowed{3}, {"s0>s2"}},
      {6, 5, {}, Allowed{5}, {"s4>s3"}},
  };
  for (const auto& c : cases) {
    // A new Policy and Moves for each case keep the recorded calls of one case out of the next.
    Policy policy(c.mobility);
    Moves moves;
    EXPECT_EQ(qor_pieces::check_reorder(kFive, kFiveHeaders, policy.fn(), moves.fn(), c.from, c.to),
              c.expected)
        << c.from << "->" << c.to;
    EXPECT_EQ(moves.calls, c.moves) << c.from << "->" << c.to;
  }
}

// The dragged row is asked about twice, once for itself and once as the first entry of the path,
// so a move over two further rows costs four calls.
TEST(SidebarRules, CheckReorderAsksThePolicyForTheDraggedRowAndEachRowOnThePath) {
  Policy policy;
  Moves moves;
  EXPECT_EQ(qor_pieces::check_reorder(kFive, kFiveHeaders, policy.fn(), moves.fn(), 1, 3),
            ReorderOutcome(Allowed{3}));
  EXPECT_EQ(policy.calls, 4);  // from, then 1, 2 and 3
}

// With no sections the display is empty and even position 0 is out of range. The empty model still
// has lists of equal length, so the answer is a refusal and not a panic. In check_regroup both the
// row and the start are invalid here, and the refusal for the row wins.
TEST(SidebarRules, WithoutSectionsEveryMoveIsRefused) {
  Policy policy;
  Moves moves;
  EXPECT_EQ(qor_pieces::check_reorder({}, {}, policy.fn(), moves.fn(), 0, 0),
            ReorderOutcome(denied(SidebarRefusal::ReorderFixedOrOutOfRange)));
  EXPECT_EQ(qor_pieces::regroup_by_position({}, policy.fn(), 0, 0),
            RegroupOutcome(denied(SidebarRefusal::RegroupHeaderOrOutOfRange)));
  EXPECT_EQ(qor_pieces::check_regroup({}, policy.fn(), 0, 0, std::nullopt),
            RegroupOutcome(denied(SidebarRefusal::RegroupFixedOrOutOfRange)));
  EXPECT_TRUE(moves.calls.empty());
}

// The plan describes the list after the drop. Moving down lands after the target: s1 from 2 to 5
// passes s3, so it joins g2 before s4. From 2 to 6 it passes s4 too, so nothing is left to stand
// before.
TEST(SidebarRules, RegroupByPosition) {
  const struct {
    // A sorted row may not change place within its own group but may join another one. In both
    // cases refused with RegroupFixedHoldsSection, the fixed section is the one the plan would
    // have named as before.
    std::uint64_t from, to;
    Mobilities mobility;
    RegroupOutcome expected;
  } cases[] = {
      {2, 5, {}, plan("g2", "s1", "s4")},
      {2, 6, {}, plan("g2", "s1", std::nullopt)},
      {1, 1, {}, Unchanged{}},
      {1, 2, {}, plan("g1", "s0", "s2")},
      {1, 3, {}, plan("g1", "s0", std::nullopt)},  // the entry after it is the header g2
      {3, 3, {}, Unchanged{}},                     // the last of its group stays last
      {1, 3, {{"s0", kSorted}}, denied(SidebarRefusal::RegroupSortedOrder)},
      {1, 5, {{"s0", kSorted}}, plan("g2", "s0", "s4")},  // another group
      {2, 0, {}, denied(SidebarRefusal::RegroupAboveFirstHeader)},
      {0, 2, {}, denied(SidebarRefusal::RegroupHeaderOrOutOfRange)},
      {4, 2, {}, denied(SidebarRefusal::RegroupHeaderOrOutOfRange)},
      {kFarAway, 2, {}, denied(SidebarRefusal::RegroupHeaderOrOutOfRange)},
      {2, 7, {}, denied(SidebarRefusal::RegroupTargetOutOfRange)},
      {2, kFarAway, {}, denied(SidebarRefusal::RegroupTargetOutOfRange)},
      {2, 5, {{"s4", kFixed}}, denied(SidebarRefusal::RegroupFixedHoldsSection)},
      {1, 2, {{"s2", kFixed}}, denied(SidebarRefusal::RegroupFixedHoldsSection)},
      {2, 5, {{"s1", kFixed}}, denied(SidebarRefusal::RegroupFixedOrOutOfRange)},
  };
  for (const auto& c : cases) {
    Policy policy(c.mobility);
    EXPECT_EQ(qor_pieces::regroup_by_position(five_model(), policy.fn(), c.from, c.to), c.expected)
        << c.from << "->" << c.to;
  }
}

// Without a header at the top, position 0 is an ordinary row and a valid target. Moving up lands
// before the target, so s2 from 3 to 0 goes before s0, and its new group has no key.
TEST(SidebarRules, RegroupWithoutLeadingHeader) {
  Policy policy;
  // Sections s0, s1, then the group g2 opening at s2: display s0, s1, header, s2.
  const SidebarModel model{
      sections_named({"s0", "s1", "s2"}), {false, false, true}, {{}, {}, "g2"}};
  EXPECT_EQ(qor_pieces::regroup_by_position(model, policy.fn(), 3, 0),
            RegroupOutcome(plan(std::nullopt, "s2", "s0")));
  // Moving the only row of a group away still gives a plan.
  EXPECT_EQ(qor_pieces::regroup_by_position(model, policy.fn(), 3, 1),
            RegroupOutcome(plan(std::nullopt, "s2", "s1")));

  // Rows A, B without headers.
  const SidebarModel ab{sections_named({"A", "B"}), {false, false}, {{}, {}}};
  // Dropping A on itself changes nothing. From 0 to 1 it passes B, the last row, so the plan has
  // neither a group nor a before.
  EXPECT_EQ(qor_pieces::regroup_by_position(ab, policy.fn(), 0, 0), RegroupOutcome(Unchanged{}));
  EXPECT_EQ(qor_pieces::regroup_by_position(ab, policy.fn(), 0, 1),
            RegroupOutcome(plan(std::nullopt, "A", std::nullopt)));
}

// The flag, not the key, makes a header entry: c has a true flag and an empty key, so the header
// still takes position 3 and c stands at 4. The plan then carries an empty group.
TEST(SidebarRules, RegroupIntoAGroupWhoseHeaderHasNoKey) {
  Policy policy;
  const SidebarModel model{sections_named({"a", "b", "c"}), {true, false, true}, {"g", {}, {}}};
  // Display: 0 header g, 1 a, 2 b, 3 header (no key), 4 c.
  EXPECT_EQ(qor_pieces::regroup_by_position(model, policy.fn(), 1, 4),
            RegroupOutcome(plan(std::nullopt, "a", std::nullopt)));
}

// These numbers are section indices, not display positions: row 1 is s1, start 3 is s3, which
// opens g2, and before 4 is s4. The start must be the first section of a group, and before must be
// another row of that same group.
TEST(SidebarRules, CheckRegroup) {
  const struct {
    // Unchanged covers both ways to name the present place: s0 before s1, and s2 at the end of g1.
    // Asking for s2 before s0 is a real move and gives a plan.
    std::uint64_t row, start;
    std::optional<std::uint64_t> before;
    RegroupOutcome expected;
  } cases[] = {
      {1, 3, 4, plan("g2", "s1", "s4")},
      {1, 3, std::nullopt, plan("g2", "s1", std::nullopt)},
      {1, 1, std::nullopt, denied(SidebarRefusal::RegroupNoSectionStarts)},  // not a group start
      {1, 5, std::nullopt, denied(SidebarRefusal::RegroupNoSectionStarts)},
      {1, kFarAway, std::nullopt, denied(SidebarRefusal::RegroupNoSectionStarts)},
      {5, 0, std::nullopt, denied(SidebarRefusal::RegroupFixedOrOutOfRange)},
      {kFarAway, 0, std::nullopt, denied(SidebarRefusal::RegroupFixedOrOutOfRange)},
      {1, 0, 1, denied(SidebarRefusal::RegroupBeforeNotInSection)},  // before itself
      {1, 3, 2, denied(SidebarRefusal::RegroupBeforeNotInSection)},  // before another group's row
      {1, 3, kFarAway, denied(SidebarRefusal::RegroupBeforeNotInSection)},
      {0, 0, 1, Unchanged{}},
      {2, 0, std::nullopt, Unchanged{}},
      {2, 0, 0, plan("g1", "s2", "s0")},
      {4, 0, std::nullopt, plan("g1", "s4", std::nullopt)},
  };
  for (const auto& c : cases) {
    Policy policy;
    EXPECT_EQ(qor_pieces::check_regroup(five_model(), policy.fn(), c.row, c.start, c.before),
              c.expected)
        << c.row << " " << c.start;
  }
}

TEST(SidebarRules, AModelOfUnequalListsIsAProgrammingError) {
  Policy policy;
  // Five sections against one flag and no header keys. The lists no longer line up by index, so
  // the call throws instead of returning a refusal, which is kept for bad positions and rows in a
  // well-formed model.
  const SidebarModel broken{kFive, {true}, {}};
  EXPECT_THROW(qor_pieces::check_regroup(broken, policy.fn(), 0, 0, std::nullopt), qor::Panic);
}

}  // namespace
}  // namespace qor_pieces_test::sidebar_rules_test
