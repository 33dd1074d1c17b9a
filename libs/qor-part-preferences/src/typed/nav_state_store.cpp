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
  const std::string key = nav_key(name);
  if (const auto found = latest_.find(key); found != latest_.end()) return found->second;
  std::optional<std::string> stored = prefs_get(key);
  if (!stored && !prefs_store_answered()) unread_.insert(key);
  return stored;
}

void PrefsNavStateStore::set(std::string_view name, std::string_view text) {
  const std::string key = nav_key(name);
  if (const auto unread = unread_.find(key); unread != unread_.end()) {
    unread_.erase(unread);
    latest_.insert_or_assign(key, std::string(text));
    return;
  }
  const auto found = latest_.find(key);
  // The view saves its section as it opens, mostly the one it just read back: rewriting the
  // same text would only hold up the first frame with a synced write.
  if (found != latest_.end() ? found->second == text : prefs_get(key) == text) return;
  latest_.insert_or_assign(key, std::string(text));
  if (write_) {
    (*write_)(key, std::string(text));
  } else {
    // Appended: a switch of section does not write the whole store again.
    prefs_set_appended(key, text);
  }
}

void install_nav_state_store() {
  qor_core::set_nav_state_store(std::make_shared<PrefsNavStateStore>());
}

}  // namespace qor_part_preferences
