#pragma once
// The default navigation-state store: each named piece of navigation state is kept in the
// preference store under "qor.nav." followed by its name. Main thread.

#include <optional>
#include <string>
#include <string_view>

#include "qor_core/nav_state_store.hpp"

namespace qor_part_preferences {

class PrefsNavStateStore final : public qor_core::NavStateStore {
 public:
  std::optional<std::string> get(std::string_view name) override;
  // A write the store refuses is dropped: the selection is only lost for the next launch.
  void set(std::string_view name, std::string_view text) override;
};

// Installs a PrefsNavStateStore as the core's navigation-state store for this thread.
void install_nav_state_store();

}  // namespace qor_part_preferences
