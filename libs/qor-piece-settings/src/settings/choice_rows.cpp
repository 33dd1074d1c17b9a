// Choice rows bound to a typed preference. The selection signal lives under the root owner, one
// per preference and thread, so every row described for the preference shows the same
// selection; its two effects belong to the row described last and are released when a later
// row replaces it.
#include <algorithm>
#include <optional>
#include <utility>

#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "settings/settings_state.hpp"

namespace qor_piece_settings {
namespace {

// Linear search that answers the first match, so with duplicate values the later ones are not
// reported as the position.
template <class T>
std::optional<std::uint64_t> position_of(const std::vector<T>& values, const T& value) {
  auto found = std::find(values.begin(), values.end(), value);
  if (found == values.end()) return std::nullopt;
  return static_cast<std::uint64_t>(found - values.begin());
}

// The thread's selection for `key`, set to `position`; created under the root owner when there
// is none alive. Releases the effects of the row described before.
qor_reactive::Signal<std::uint64_t> selection_for(std::string_view key, std::uint64_t position) {
  // The binding is copied out in a scope of its own so that the borrow has ended before
  // dispose_owner() and the signal run other code, which may need the same state.
  std::optional<detail::ChoiceBinding> previous;
  {
    auto bindings = detail::settings_state().choice_bindings.borrow();
    auto found = bindings->find(key);
    if (found != bindings->end()) previous = found->second;
  }
  if (previous) {
    // The old effects must go before the position is set. They hold the old row's values: if those
    // were {A, B} and the new ones are {B, A}, setting position 1 for A would make the old effect
    // write B to the preference.
    qor_reactive::dispose_owner(previous->effects);
    // try_with() serves as a probe: a false answer means that the stored signal is no longer
    // alive, and a new one is made below.
    if (previous->selection.try_with([](const std::uint64_t&) {})) {
      previous->selection.set_if_changed(position);
      return previous->selection;
    }
  }
  return qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    return qor_reactive::Signal<std::uint64_t>::create(position);
  });
}

template <class T>
SettingsRow bound_choice_row(qor_reactive::Signal<T> pref, std::string_view key,
                             qor_localization_ui::LocalizedText title,
                             std::vector<std::pair<T, TextSource>> choices) {
  // Values and labels are split into two lists with the same indexes, so the position chosen among
  // the labels is also the index into the values.
  std::vector<T> values;
  std::vector<TextSource> labels;
  for (auto& [value, label] : choices) {
    values.push_back(std::move(value));
    labels.push_back(std::move(label));
  }
  // A preference whose value is not among the choices starts at position 0, as does an empty list
  // of choices.
  const std::uint64_t initial = position_of(values, pref.get_untracked()).value_or(0);
  const qor_reactive::Signal<std::uint64_t> selection = selection_for(key, initial);

  const qor_reactive::OwnerKey effects = qor_reactive::create_child_owner();
  qor_reactive::with_owner(effects, [&] {
    // The two effects write to each other's source, and set_if_changed() ends the round. Picking
    // position 1 sets the preference to values[1]; the second effect finds that value at 1 again,
    // nothing changes and the exchange stops.
    qor_reactive::Effect::watch([selection] { return selection.get(); },
                                [values, pref](const std::uint64_t& index) {
                                  // The bound matters because the selection can hold a position
                                  // with no value behind it, such as 0 when there are no choices.
                                  if (index < values.size()) pref.set_if_changed(values[index]);
                                });
    qor_reactive::Effect::watch([pref] { return pref.get(); },
                                [values, selection](const T& value) {
                                  // A value set elsewhere that is not offered here leaves the
                                  // selection where it was.
                                  if (auto at = position_of(values, value)) {
                                    selection.set_if_changed(*at);
                                  }
                                });
  });
  {
    // Recorded last, after selection_for() has read and released the earlier binding; the next row
    // for this key finds these effects here and disposes of them.
    auto bindings = detail::settings_state().choice_bindings.borrow_mut();
    (*bindings)[std::string(key)] = detail::ChoiceBinding{selection, effects};
  }
  // The id is derived from the preference key, so rows for different preferences stay distinct.
  // Callers may replace it, as the theme and language pickers do.
  return SettingsRow(row_kind::Choice{std::move(labels), selection, false},
                     text_of(std::move(title)))
      .id(qor_core::encode_element_key(kPrefIdDecl, key));
}

}  // namespace

SettingsRow choice_row_for_pref(const qor_part_preferences::TypedPref<qor_core::Theme>& pref,
                                qor_localization_ui::LocalizedText title,
                                std::vector<std::pair<qor_core::Theme, TextSource>> choices) {
  return bound_choice_row(qor_part_preferences::typed_pref_theme(pref), pref.key, std::move(title),
                          std::move(choices));
}

SettingsRow choice_row_for_text_pref(const qor_part_preferences::TypedPref<std::string>& pref,
                                     qor_localization_ui::LocalizedText title,
                                     std::vector<std::pair<std::string, TextSource>> choices) {
  return bound_choice_row(qor_part_preferences::typed_pref_locale(pref), pref.key, std::move(title),
                          std::move(choices));
}

// Pairs each label with its index, for choices whose value is just their position: two labels
// become positions 0 and 1.
std::vector<std::pair<std::uint64_t, TextSource>> choice_options(std::vector<TextSource> labels) {
  std::vector<std::pair<std::uint64_t, TextSource>> options;
  std::uint64_t position = 0;
  for (TextSource& label : labels) options.emplace_back(position++, std::move(label));
  return options;
}

}  // namespace qor_piece_settings
