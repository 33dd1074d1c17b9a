/*
 * Carries a split view's selected section between the text kept in the navigation-state store, the
 * selection signal and the section activation. Restoring only sets the signal; the two effects
 * watch the key derived from it, so a restored value is activated and saved in the same way as a
 * later change. The restore has to come before the persist effect is made, because that effect's
 * first run writes the current key over the stored text.
 */
#include "nav/nav_selection.hpp"

#include <algorithm>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kSelectionAt = qor::SourceLocation::current();

}  // namespace

void restore_selection(const std::optional<std::string>& persist_key,
                       const std::vector<std::string>& keys,
                       qor_reactive::Signal<SectionValue> selection,
                       const SectionKeyParser& parse_key) {
  if (!persist_key || qor_core::has_deep_link()) return;
  const std::optional<std::string> stored = qor_core::nav_state_load(*persist_key);
  if (!stored || !parse_key) return;
  // Parsing comes before the test against `keys`, so even the empty text, which skips that test,
  // is applied only if the parser accepts it.
  std::optional<SectionValue> value = (*parse_key)(*stored);
  if (!value) return;
  // A section the view no longer lists keeps the selection; the persist effect then overwrites
  // the stored text at its first run.
  if (!stored->empty() && std::find(keys.begin(), keys.end(), *stored) == keys.end()) return;
  selection.set(std::move(*value));
}

void nav_select_effect(const ActivationState& state) {
  qor_reactive::Effect::sync([selection = state.selection] { return selection.get().key(); },
                             [state](const std::string& key) { activate_section(state, key); },
                             kSelectionAt);
}

void nav_persist_effect(std::string persist_key, qor_reactive::Signal<SectionValue> selection) {
  qor_reactive::Effect::sync([selection] { return selection.get().key(); },
                             [persist_key = std::move(persist_key)](const std::string& key) {
                               qor_core::nav_state_save(persist_key, key);
                             },
                             kSelectionAt);
}

}  // namespace qor_pieces
