#pragma once
// Whether a dragged sidebar row may move, and what the move means. In reorder mode a row trades
// places within one run of movable rows; in regroup mode it may land in another group, before a
// given row or at the group's end. The rules never change a list: the application's handler
// gets the accepted result and moves its own data. Positions come from drags and automation, so
// every one is checked before use; a refusal is one of the fixed texts below.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qor/function.hpp"
#include "qor_pieces/nav/section_value.hpp"
#include "qor_pieces/nav/sidebar_rows.hpp"

namespace qor_pieces {

// What the application's policy answers for a section. A byte other than 0 and 2 is movable.
enum class RowMobility : std::uint8_t {
  Fixed = 0,  // stays; no reorder crosses it and no regroup lands in its group
  Movable = 1,
  Free = Movable,
  Sorted = 2,  // may change group but keeps its place inside its own; reorder treats it as movable
};

enum class ReorderMode : std::uint8_t { Reorder = 0, Regroup = 1, Off = 2 };

// An accepted regroup: the moved section lands in the group opened by the header with key
// `group` (none: the leading group without header, or a header without key), before `before`
// or at the group's end.
struct RegroupPlan {
  std::optional<std::string> group;
  SectionValue moved;
  std::optional<SectionValue> before;
  friend bool operator==(const RegroupPlan&, const RegroupPlan&) = default;
};

using MobilityFn = qor::SharedFn<RowMobility(const SectionValue&)>;
// (moved section, the section whose place it takes)
using OnReorder = qor::SharedFn<void(SectionValue, SectionValue)>;
using OnRegroup = qor::SharedFn<void(RegroupPlan)>;

// The editing configuration of a nav or nav menu; with `Off` the rules are not used.
struct ReorderSpec {
  ReorderMode mode = ReorderMode::Off;
  MobilityFn mobility;
  OnReorder on_reorder;  // reorder mode
  OnRegroup on_regroup;  // regroup mode

  static ReorderSpec reorder(MobilityFn mobility, OnReorder on_reorder) {
    return {ReorderMode::Reorder, std::move(mobility), std::move(on_reorder), nullptr};
  }
  static ReorderSpec regroup(MobilityFn mobility, OnRegroup on_regroup) {
    return {ReorderMode::Regroup, std::move(mobility), nullptr, std::move(on_regroup)};
  }
};
using SidebarArrangement = ReorderSpec;

enum class SidebarRefusal : std::uint8_t {
  ReorderFixedOrOutOfRange = 0,
  ReorderInTheWay = 1,
  RegroupHeaderOrOutOfRange = 2,
  RegroupTargetOutOfRange = 3,
  RegroupAboveFirstHeader = 4,
  RegroupFixedOrOutOfRange = 5,
  RegroupNoSectionStarts = 6,
  RegroupBeforeNotInSection = 7,
  RegroupFixedHoldsSection = 8,
  RegroupSortedOrder = 9,
};

inline constexpr std::array<std::string_view, 10> kSidebarRefusalTexts{
    "reorder denied: the row is fixed or the target is out of range",
    "reorder denied: a fixed row or a section header is in the way",
    "regroup denied: the row is a section header or out of range",
    "regroup denied: the target is out of range",
    "regroup denied: no section above the first header",
    "regroup denied: the row is fixed or out of range",
    "regroup denied: no section starts at that row",
    "regroup denied: the row it lands before is not in that section",
    "regroup denied: a fixed row holds that section",
    "regroup denied: the row keeps its section's sorted order",
};

constexpr std::string_view to_text(SidebarRefusal refusal) noexcept {
  return kSidebarRefusalTexts[static_cast<std::size_t>(refusal)];
}

struct Denied {
  SidebarRefusal refusal;
  std::string_view text() const noexcept { return to_text(refusal); }
  friend bool operator==(const Denied&, const Denied&) = default;
};
struct Allowed {
  std::uint64_t target = 0;
  friend bool operator==(const Allowed&, const Allowed&) = default;
};
// Accepted, nothing to do.
struct Unchanged {
  friend bool operator==(const Unchanged&, const Unchanged&) = default;
};
using NoChange = Unchanged;

using ReorderOutcome = std::variant<Allowed, Denied>;
using RegroupOutcome = std::variant<Denied, Unchanged, RegroupPlan>;

// Positions are display positions: a header entry before each section that opens a group
// (a present header title; sections past the end of `header_titles` have none), then the
// section's row. On acceptance with rows of two different sections, calls `on_reorder` once.
ReorderOutcome check_reorder(std::span<const SectionValue> sections,
                             std::span<const std::optional<std::string>> header_titles,
                             const MobilityFn& mobility, const OnReorder& on_reorder,
                             std::uint64_t from, std::uint64_t to);

// The section shown at a display position; none for a header entry or a position past the
// end. Menus whose native rows leave the headers out count in section indexes, their guards in
// display positions: this is where the two meet.
std::optional<std::size_t> section_at_display(
    std::size_t sections, std::span<const std::optional<std::string>> header_titles,
    std::uint64_t position);

// A regroup in section indexes: the moved `row`, the `start` of the target group and the row it
// lands `before` (none: the group's end).
struct RegroupRequest {
  std::uint64_t row = 0;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> before;
  friend bool operator==(const RegroupRequest&, const RegroupRequest&) = default;
};

// The section indexes of a drag at display positions: `from` is the dragged row's display
// position, `to` the index at which it is put back into the display list after being taken out.
// Refused when `from` is a header or either position is past the end, or when the row would land
// above the first header with no leading group there. Asks no policy.
std::variant<Denied, RegroupRequest> regroup_request_at_display(const SidebarModel& model,
                                                                std::uint64_t from,
                                                                std::uint64_t to);

// The same drag checked by `check_regroup`.
RegroupOutcome regroup_by_position(const SidebarModel& model, const MobilityFn& mobility,
                                   std::uint64_t from, std::uint64_t to);

// Section indices: the moved `row`, the `start` of the target group and the row it lands
// `before` (none: the group's end).
RegroupOutcome check_regroup(const SidebarModel& model, const MobilityFn& mobility,
                             std::uint64_t row, std::uint64_t start,
                             std::optional<std::uint64_t> before);

}  // namespace qor_pieces
