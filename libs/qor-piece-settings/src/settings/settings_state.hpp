#pragma once
// The settings record of each thread: the registered providers, the installed settings, the
// locale of the first start-up apply, and the selection signals of the preference choice rows.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_piece_settings::detail {

// The selection of the choice rows of one preference, and the owner of the two effects of the
// latest row described for it.
struct ChoiceBinding {
  qor_reactive::Signal<std::uint64_t> selection;
  qor_reactive::OwnerKey effects;
};

struct SettingsThreadState {
  qor::BorrowCell<std::vector<const SettingsProvider*>> registered_providers;
  qor::BorrowCell<SharedPreferences> installed;
  std::optional<std::string> initial_locale;
  bool startup_applied = false;
  // By preference key.
  qor::BorrowCell<std::map<std::string, ChoiceBinding, std::less<>>> choice_bindings;
};

SettingsThreadState& settings_state();

}  // namespace qor_piece_settings::detail
