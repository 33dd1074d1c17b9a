#pragma once
// The state indicator laid over a section's piece in the sidebar. A section-state record, shared
// by both conditions of one indicator, answers the state of the selected section: 0 (working, a
// spinner), 1 (done, a drawn mark) or 2 (no state: nothing is selected, no entries are given, or
// none of them is for the selected section and has a state 0 or 1). The navigation view fills
// the record with its selected-state answer, which reads the selection tracked, so the `Show`s
// that ask it follow the selection.

#include <cstdint>
#include <memory>

#include "qor/function.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/canvas/canvas.hpp"
#include "qor_pieces/structure/show.hpp"

namespace qor_pieces {

inline constexpr std::uint8_t kSectionWorking = 0;
inline constexpr std::uint8_t kSectionDone = 1;
inline constexpr std::uint8_t kSectionNoState = 2;

// The side of the spinner and of the canvas.
inline constexpr double kSectionStateSide = 20.0;

struct SectionStateRecord {
  // The selected section's state, 0 to 2.
  qor::SharedFn<std::uint8_t()> selected_state;
};
using SectionState = std::shared_ptr<const SectionStateRecord>;

// Whether the selected section has a state at all.
Show::Condition section_state_present(SectionState state);
// Whether the selected section's state is 1.
Show::Condition section_state_done(SectionState state);

// A new indeterminate spinner that always turns, in a 20 by 20 boundary frame.
qor_core::AnyPiece state_spinner();

// How the creator draws the done state.
using SectionDrawFn = qor::SharedFn<void(DrawContext&)>;

// Outer `Show` on `section_state_present` (no otherwise); inside it a `Show` on
// `section_state_done` whose then is a 20 by 20 canvas drawn by `draw` and whose otherwise is
// `state_spinner`.
Show section_state_indicator(SectionState state, SectionDrawFn draw);

}  // namespace qor_pieces
