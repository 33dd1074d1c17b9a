#pragma once
// What the input pieces share: the effect that follows a reactive enabled state.

#include <utility>

#include "qor_pieces/sources/source.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {

// For a reactive `enabled`, an effect that calls `send` with each changed state, the first right
// after the build; a fixed one needs nothing.
template <class Send>
void follow_enabled(const Source<bool>& enabled, Send send) {
  const Source<bool>::Producer* producer = enabled.producer();
  if (producer == nullptr) return;
  qor_reactive::Effect::sync([producer = *producer] { return (*producer)(); }, std::move(send));
}

}  // namespace qor_pieces
