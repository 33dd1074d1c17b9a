// Navigation state kept in the preference store.
#include "qor_part_preferences/nav_state_store.hpp"

#include <fmt/format.h>

#include <memory>

#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences {
namespace {

std::string nav_key(std::string_view name) { return fmt::format("qor.nav.{}", name); }

}  // namespace

std::optional<std::string> PrefsNavStateStore::get(std::string_view name) {
  return prefs_get(nav_key(name));
}

void PrefsNavStateStore::set(std::string_view name, std::string_view text) {
  prefs_set(nav_key(name), text);
}

void install_nav_state_store() {
  qor_core::set_nav_state_store(std::make_shared<PrefsNavStateStore>());
}

}  // namespace qor_part_preferences
