// Navigation state written through the save writer.
#include "qor_app/nav_state_saves.hpp"

#include <memory>
#include <string>
#include <utility>

#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/nav_state_store.hpp"

namespace qor_app {

void install_saved_nav_state_store() {
  qor_core::set_nav_state_store(std::make_shared<qor_part_preferences::PrefsNavStateStore>(
      qor::share_fn<void(std::string, std::string)>(
          [](std::string key, std::string text) { queue_save(std::move(key), std::move(text)); })));
}

}  // namespace qor_app
