// Navigation state written through the save writer.
#include "nav_state_saves.hpp"

#include <memory>
#include <string>
#include <utility>

#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/nav_state_store.hpp"
#include "qor_reactive/batch.hpp"

namespace qor_app {

void install_saved_nav_state_store() {
  qor_core::set_nav_state_store(std::make_shared<qor_part_preferences::PrefsNavStateStore>(
      qor::share_fn<void(std::string, std::string)>([](std::string key, std::string text) {
        // Queued at the end of the turn: the saves the same change made (a new item's list,
        // before the section it opened) reach the writer first, so the user's records are not
        // kept waiting behind a whole-store write of the section shown. That write waits for
        // the frame showing the section, and a run of switches is written once.
        auto queue = [key = std::move(key), text = std::move(text)]() mutable {
          queue_save_after_frame(std::move(key), std::move(text));
        };
        if (qor_reactive::defer_to_turn_end(qor::UniqueFunction<void()>(queue))) queue();
      })));
}

}  // namespace qor_app
