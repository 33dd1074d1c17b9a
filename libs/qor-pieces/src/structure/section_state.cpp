/*
 * Shows a section's state through two nested `Show` pieces. The outer one shows nothing while
 * there is no state; the inner one shows the caller's drawing once the state is done and a spinner
 * for any other state. Both conditions call the same state function, so they follow it separately.
 */
#include "qor_pieces/structure/section_state.hpp"

#include <utility>

#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/progress.hpp"

namespace qor_pieces {
namespace {

// Both indicators keep their size whatever their widget asks, so a change inside them does not
// re-measure the sidebar row.
constexpr FrameSpec kIndicatorFrame{kSectionStateSide, kSectionStateSide, true};

std::uint8_t selected_state(const SectionState& state) { return (*state->selected_state)(); }

}  // namespace

Show::Condition section_state_present(SectionState state) {
  return qor::share_fn<bool()>(
      [state = std::move(state)] { return selected_state(state) != kSectionNoState; });
}

Show::Condition section_state_done(SectionState state) {
  return qor::share_fn<bool()>(
      [state = std::move(state)] { return selected_state(state) == kSectionDone; });
}

qor_core::AnyPiece state_spinner() {
  return Progress().spinning(true).frame(kIndicatorFrame).into_any();
}

Show section_state_indicator(SectionState state, SectionDrawFn draw) {
  // Made from a copy of `state`, which the return statement moves away.
  Show::Condition done = section_state_done(state);
  Show::Builder canvas = qor::share_fn<qor_core::AnyPiece()>([draw = std::move(draw)] {
    return Canvas([draw](DrawContext& context) { (*draw)(context); })
        .frame(kIndicatorFrame)
        .into_any();
  });
  Show::Builder inner =
      qor::share_fn<qor_core::AnyPiece()>([done = std::move(done), canvas = std::move(canvas)] {
        // `done` and `canvas` are copied, not moved, because the outer `Show` may call this
        // builder again when a state returns.
        return Show(done, canvas, qor::share_fn<qor_core::AnyPiece()>(state_spinner)).into_any();
      });
  return Show(section_state_present(std::move(state)), std::move(inner));
}

}  // namespace qor_pieces
