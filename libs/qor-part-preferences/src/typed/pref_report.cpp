// Reporting what the store did with a preference's write.
#include <algorithm>
#include <string>
#include <utility>

#include "file/store_io_impl.hpp"
#include "qor/log.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "typed_state_impl.hpp"

namespace qor_part_preferences {
namespace {

constexpr std::string_view kTarget = "qor_part_preferences::typed";

}  // namespace

qor_reactive::Signal<std::vector<std::string>> failed_pref_keys() {
  if (auto& keys = detail::typed_prefs_state().failed_pref_keys) return *keys;
  qor_reactive::OwnerKey owner = qor_reactive::create_detached_owner();
  auto keys = qor_reactive::with_owner(
      owner, [] { return qor_reactive::Signal<std::vector<std::string>>::create({}); });
  detail::typed_prefs_state().failed_pref_keys = keys;
  return keys;
}

void reset_pref(std::string_view key) {
  prefs_remove(key);  // false for a key that was absent, which is reset all the same
  // Gone only when the store could be read and no longer holds it.
  std::optional<bool> held = detail::prefs_contains_known(key);
  report_pref_write(key, held.has_value() && !*held);
}

void report_pref_write(std::string_view key, bool success) {
  qor_reactive::Signal<std::vector<std::string>> keys = failed_pref_keys();
  std::vector<std::string> listed_keys = keys.get_untracked();
  bool listed = std::find(listed_keys.begin(), listed_keys.end(), key) != listed_keys.end();
  if (!success) {
    qor::log(qor::Level::Warn, kTarget,
             "qor-part-preferences: the store refused to write `{}`; the value will not survive "
             "a relaunch",
             key);
    if (!listed) {
      keys.update([&](std::vector<std::string>& list) {
        list.emplace_back(key);
        std::stable_sort(list.begin(), list.end());
      });
    }
  } else if (listed) {
    keys.update([&](std::vector<std::string>& list) { std::erase(list, key); });
  }
}

}  // namespace qor_part_preferences
