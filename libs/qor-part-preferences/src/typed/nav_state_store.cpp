// Navigation state kept in the preference store.
#include "qor_part_preferences/nav_state_store.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "qor_part_preferences/prefs_file.hpp"

namespace qor_part_preferences {
namespace {

std::string nav_key(std::string_view name) { return fmt::format("qor.nav.{}", name); }

}  // namespace

std::optional<std::string> PrefsNavStateStore::get(std::string_view name) {
  return prefs_get(nav_key(name));
}

void PrefsNavStateStore::set(std::string_view name, std::string_view text) {
  const std::string key = nav_key(name);
  // The view saves its section as it opens, mostly the one it just read back: rewriting the
  // same text would only hold up the first frame with a synced write.
  if (prefs_get(key) == text) return;
  prefs_set(key, text);
}

void install_nav_state_store() {
  qor_core::set_nav_state_store(std::make_shared<PrefsNavStateStore>());
}

}  // namespace qor_part_preferences
